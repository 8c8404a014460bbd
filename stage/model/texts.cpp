#include "stage/model/texts.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace halvorune::stage {
namespace {

constexpr int id_tail_length = 15;
constexpr int secret_bytes = 24;

QString random_text(QStringView alphabet, int length) {
    QString text;
    while (text.size() < length) text += alphabet[QRandomGenerator::system()->bounded(alphabet.size())];
    return text;
}

}  // namespace

QString new_id(const char* prefix) {
    return prefix + random_text(u"abcdefghijklmnopqrstuvwxyz0123456789", id_tail_length);
}

bool is_id(const QString& text, const char* prefix) {
    static const QRegularExpression form(R"(\A[A-Z]{3}[a-z0-9]{15}\z)");
    return text.startsWith(prefix) && form.match(text).hasMatch();
}

QByteArray random_bytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    for (char& byte : bytes) byte = static_cast<char>(QRandomGenerator::system()->generate());
    return bytes;
}

QString random_secret() {
    return base64_url(random_bytes(secret_bytes));
}

QString random_digits(int count) {
    return random_text(u"123456789", 1) + random_text(u"0123456789", count - 1);
}

QString base64_url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QDateTime now() {
    return QDateTime::currentDateTimeUtc();
}

QDateTime from_now(std::chrono::milliseconds duration) {
    return now().addMSecs(duration.count());
}

QString time_text(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime parse_time(const QString& text) {
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time_text(time) == text ? time : QDateTime();
}

bool is_email(const QString& text) {
    static const QRegularExpression form(R"(\A[^@\s]+@[^@\s]+\.[^@\s]+\z)");
    return form.match(text).hasMatch();
}

QString display_name(const QString& email) {
    return email.first(1).toUpper() + email.section('@', 0, 0).sliced(1);
}

}  // namespace halvorune::stage
