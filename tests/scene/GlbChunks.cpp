/*
 * Splits a binary glTF at its JSON chunk and puts it back together after edits. The constructor
 * reads the JSON length from the first chunk header and keeps everything after the JSON, the
 * binary chunk included, byte for byte. withValue edits a copy's JSON by path and bytes() rebuilds
 * the header around it.
 */
#include "GlbChunks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QtEndian>

namespace {
QJsonValue replaced(const QJsonValue &at, QStringList path, const QJsonValue &value)
{
    // Each step of the path goes one level down, and each level is copied and replaced on the way
    // back up; a step that parses as an integer indexes an array, and any other step is an object
    // key.
    if (path.isEmpty())
        return value;
    const QString step = path.takeFirst();
    bool isIndex = false;
    const int index = step.toInt(&isIndex);
    if (isIndex) {
        QJsonArray items = at.toArray();
        items[index] = replaced(items[index], path, value);
        return items;
    }
    QJsonObject object = at.toObject();
    object[step] = replaced(object[step], path, value);
    return object;
}
} // namespace

GlbChunks::GlbChunks(const QByteArray &glb)
{
    // Anything shorter than the 12-byte file header plus the 8-byte chunk header leaves json and
    // rest empty.
    if (glb.size() < 20)
        return;
    const auto jsonLength = qsizetype(qFromLittleEndian<quint32>(glb.constData() + 12));
    json = QJsonDocument::fromJson(glb.mid(20, jsonLength)).object();
    rest = glb.mid(20 + jsonLength);
}

QByteArray GlbChunks::bytes() const
{
    QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    // Chunks must be 4-byte aligned: 37 bytes of JSON get 3 spaces, and 40 get none.
    text.append((4 - text.size() % 4) % 4, ' ');
    QByteArray glb("glTF");
    const auto put = [&glb](qsizetype value) {
        char bytes[4];
        qToLittleEndian(quint32(value), bytes);
        glb.append(bytes, 4);
    };
    put(2);
    // The total length counts the file header, the JSON chunk header, the padded JSON and the
    // untouched rest.
    put(20 + text.size() + rest.size());
    put(text.size());
    glb.append("JSON").append(text).append(rest);
    return glb;
}

QByteArray GlbChunks::withValue(const QString &path, const QJsonValue &value) const
{
    GlbChunks changed = *this;
    changed.json = replaced(json, path.split(QLatin1Char('/')), value).toObject();
    return changed.bytes();
}
