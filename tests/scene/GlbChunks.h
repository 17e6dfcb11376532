#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// A binary glTF file taken apart into its JSON and the rest (the binary
// chunk as it was), to change the JSON and put the file back together:
// malformed files for tests.
class GlbChunks
{
public:
    explicit GlbChunks(const QByteArray &glb);

    QJsonObject json;
    QByteArray rest;

    // The file again, its lengths following the JSON.
    QByteArray bytes() const;
    // The file with the JSON value at `path` ("animations/0/samplers/0/input")
    // replaced.
    QByteArray withValue(const QString &path, const QJsonValue &value) const;
};
