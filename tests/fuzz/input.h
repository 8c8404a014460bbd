// What the fuzz targets share: the input as the texts and files that a parser meets.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace halvorune::test {

inline QByteArray bytes_of(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// An input that holds several texts keeps them apart with NUL; the last keeps whatever follows, NULs too.
inline QList<QByteArray> pieces_of(const std::uint8_t* data, std::size_t size, qsizetype count) {
    QList<QByteArray> pieces = bytes_of(data, size).split('\0');
    while (pieces.size() > count) pieces[count - 1] += '\0' + pieces.takeAt(count);
    pieces.resize(count);
    return pieces;
}

// One folder for the whole run, for the parsers that read files.
inline const QTemporaryDir& scratch() {
    static const QTemporaryDir folder;
    return folder;
}

inline QString scratch_file(const QString& name, const QByteArray& content) {
    const QString path = scratch().filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(content);
    return path;
}

}  // namespace halvorune::test
