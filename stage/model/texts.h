// Identifiers, secrets, times and names as the API writes them.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

#include "stage/controls.h"

namespace halvorune::stage {

QString new_id(const char* prefix);
bool is_id(const QString& text, const char* prefix);

QByteArray random_bytes(int count);
QString random_secret();
QString random_digits(int count);  // never begins with 0
QString base64_url(const QByteArray& bytes);

QDateTime now();
QDateTime from_now(std::chrono::milliseconds duration);
QString time_text(const QDateTime& time);
QDateTime parse_time(const QString& text);  // invalid unless it is exactly of `time_text`'s form

bool is_email(const QString& text);
QString display_name(const QString& email);

}  // namespace halvorune::stage
