/*
 * Builds a placeholder avatar for a body type with no external asset: model returns a binary glTF
 * (GLB) file of two tinted boxes, and thumbnail returns a 512×512 PNG silhouette in the same tint.
 * The model shares one unit-cube mesh between a Body node and a Head node, each shaped by its own
 * translation and scale. cubeBuffer produces the binary chunk as interleaved position and normal
 * vertices followed by 16-bit indices, and reports where the vertices end so the two buffer views
 * can split the buffer there.
 */
#include "FallbackAvatar.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QtEndian>

#include <array>
#include <bit>

namespace {
struct Tint
{
    double red, green, blue;
};

Tint tintFor(const QString &body)
{
    // Only the exact text masculine gets the first tint; every other body, the empty text
    // included, gets the second.
    return body == QLatin1String("masculine") ? Tint{0.32, 0.45, 0.78} : Tint{0.86, 0.42, 0.62};
}

void appendFloat(QByteArray &bytes, float value)
{
    // bit_cast reuses the float's bits unchanged, and they are written little-endian as GLB stores
    // all numbers.
    const quint32 bits = qToLittleEndian(std::bit_cast<quint32>(value));
    bytes.append(reinterpret_cast<const char *>(&bits), 4);
}

void appendUInt32(QByteArray &bytes, quint32 value)
{
    const quint32 little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char *>(&little), 4);
}

// GLB chunks must be 4-byte aligned: the JSON chunk is padded with spaces and the binary chunk
// with zero bytes.
void padTo4(QByteArray &bytes, char filler)
{
    while (bytes.size() % 4 != 0)
        bytes.append(filler);
}

// A unit cube centred on the origin: 6 faces of 4 vertices (position and
// normal) and 2 triangles each.
QByteArray cubeBuffer(qsizetype *vertexBytes)
{
    struct Face
    {
        std::array<float, 3> normal, u, v;
    };
    // For each face, u × v equals the normal, so the corners listed below run counter-clockwise
    // seen from outside, which glTF treats as front-facing.
    const std::array<Face, 6> faces{{{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                                     {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                                     {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
                                     {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                                     {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
                                     {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}}};
    QByteArray vertices;
    QByteArray indices;
    quint16 base = 0;
    for (const Face &face : faces) {
        for (const auto &[su, sv] : {std::pair{-1.f, -1.f}, {1.f, -1.f}, {1.f, 1.f}, {-1.f, 1.f}}) {
            for (int axis = 0; axis < 3; ++axis)
                appendFloat(vertices, 0.5f * (face.normal[axis] + su * face.u[axis] + sv * face.v[axis]));
            for (int axis = 0; axis < 3; ++axis)
                appendFloat(vertices, face.normal[axis]);
        }
        // Two triangles per face, 0-1-2 and 0-2-3, offset by the face's first vertex: 6 faces give
        // 24 vertices and 36 indices.
        for (quint16 index : {0, 1, 2, 0, 2, 3}) {
            const quint16 little = qToLittleEndian(quint16(base + index));
            indices.append(reinterpret_cast<const char *>(&little), 2);
        }
        base += 4;
    }
    *vertexBytes = vertices.size();
    QByteArray buffer = vertices + indices;
    // 576 vertex bytes plus 72 index bytes make 648, already a multiple of 4, so no padding is
    // added today.
    padTo4(buffer, '\0');
    return buffer;
}

QJsonObject node(const QString &name, const QJsonArray &translation, const QJsonArray &scale)
{
    // Every node draws mesh 0, the one shared cube.
    return {{QStringLiteral("name"), name},
            {QStringLiteral("mesh"), 0},
            {QStringLiteral("translation"), translation},
            {QStringLiteral("scale"), scale}};
}
} // namespace

QByteArray FallbackAvatar::model(const QString &body)
{
    qsizetype vertexBytes = 0;
    const QByteArray buffer = cubeBuffer(&vertexBytes);
    const Tint tint = tintFor(body);

    // Node 0 is the scene root and nodes 1 and 2 are its children. The Body cube, scaled to 1.1
    // high and centred at 0.55, spans y 0 to 1.1; the Head spans 1.32 ± 0.15, so it floats just
    // above. The vertex view has a 24-byte stride, one position and one normal, and the normal
    // accessor starts 12 bytes, three floats, into each vertex. The index view holds 36 two-byte
    // indices, 72 bytes.
    const QJsonObject gltf{
        {QStringLiteral("asset"),
         QJsonObject{{QStringLiteral("version"), QStringLiteral("2.0")},
                     {QStringLiteral("generator"), QStringLiteral("murrowvane-server")}}},
        {QStringLiteral("scene"), 0},
        {QStringLiteral("scenes"), QJsonArray{QJsonObject{{QStringLiteral("nodes"), QJsonArray{0}}}}},
        {QStringLiteral("nodes"),
         QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Armature")},
                                {QStringLiteral("children"), QJsonArray{1, 2}}},
                    node(QStringLiteral("Body"), {0, 0.55, 0}, {0.42, 1.1, 0.24}),
                    node(QStringLiteral("Head"), {0, 1.32, 0}, {0.26, 0.3, 0.26})}},
        {QStringLiteral("meshes"),
         QJsonArray{QJsonObject{
             {QStringLiteral("name"), QStringLiteral("Box")},
             {QStringLiteral("primitives"),
              QJsonArray{QJsonObject{{QStringLiteral("attributes"),
                                      QJsonObject{{QStringLiteral("POSITION"), 0}, {QStringLiteral("NORMAL"), 1}}},
                                     {QStringLiteral("indices"), 2},
                                     {QStringLiteral("material"), 0}}}}}}},
        {QStringLiteral("materials"),
         QJsonArray{QJsonObject{
             {QStringLiteral("name"), QStringLiteral("Skin")},
             {QStringLiteral("pbrMetallicRoughness"),
              QJsonObject{{QStringLiteral("baseColorFactor"), QJsonArray{tint.red, tint.green, tint.blue, 1.0}},
                          {QStringLiteral("metallicFactor"), 0.0},
                          {QStringLiteral("roughnessFactor"), 0.8}}}}}},
        {QStringLiteral("buffers"), QJsonArray{QJsonObject{{QStringLiteral("byteLength"), buffer.size()}}}},
        {QStringLiteral("bufferViews"),
         QJsonArray{QJsonObject{{QStringLiteral("buffer"), 0},
                                {QStringLiteral("byteOffset"), 0},
                                {QStringLiteral("byteLength"), vertexBytes},
                                {QStringLiteral("byteStride"), 24},
                                {QStringLiteral("target"), 34962}},
                    QJsonObject{{QStringLiteral("buffer"), 0},
                                {QStringLiteral("byteOffset"), vertexBytes},
                                {QStringLiteral("byteLength"), 36 * 2},
                                {QStringLiteral("target"), 34963}}}},
        {QStringLiteral("accessors"),
         QJsonArray{QJsonObject{{QStringLiteral("bufferView"), 0},
                                {QStringLiteral("byteOffset"), 0},
                                {QStringLiteral("componentType"), 5126},
                                {QStringLiteral("count"), 24},
                                {QStringLiteral("type"), QStringLiteral("VEC3")},
                                {QStringLiteral("min"), QJsonArray{-0.5, -0.5, -0.5}},
                                {QStringLiteral("max"), QJsonArray{0.5, 0.5, 0.5}}},
                    QJsonObject{{QStringLiteral("bufferView"), 0},
                                {QStringLiteral("byteOffset"), 12},
                                {QStringLiteral("componentType"), 5126},
                                {QStringLiteral("count"), 24},
                                {QStringLiteral("type"), QStringLiteral("VEC3")}},
                    QJsonObject{{QStringLiteral("bufferView"), 1},
                                {QStringLiteral("componentType"), 5123},
                                {QStringLiteral("count"), 36},
                                {QStringLiteral("type"), QStringLiteral("SCALAR")}}}},
    };

    QByteArray json = QJsonDocument(gltf).toJson(QJsonDocument::Compact);
    // Padded before the lengths below are taken, so they include the padding.
    padTo4(json, ' ');
    QByteArray glb;
    appendUInt32(glb, 0x46546C67); // "glTF"
    appendUInt32(glb, 2);
    // Total length: the 12-byte file header, the 8-byte JSON chunk header and its data, then the
    // 8-byte binary chunk header and its data.
    appendUInt32(glb, quint32(12 + 8 + json.size() + 8 + buffer.size()));
    appendUInt32(glb, quint32(json.size()));
    appendUInt32(glb, 0x4E4F534A); // "JSON"
    glb.append(json);
    appendUInt32(glb, quint32(buffer.size()));
    appendUInt32(glb, 0x004E4942); // "BIN\0"
    glb.append(buffer);
    return glb;
}

QByteArray FallbackAvatar::thumbnail(const QString &body)
{
    const Tint tint = tintFor(body);
    const QColor colour = QColor::fromRgbF(float(tint.red), float(tint.green), float(tint.blue));
    QImage image(512, 512, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, 512);
    background.setColorAt(0, QColor(0xf4, 0xf1, 0xfb));
    background.setColorAt(1, QColor(0xd9, 0xd3, 0xee));
    // The image's pixels start uninitialised; this fill covers every pixel before anything else is
    // drawn.
    painter.fillRect(image.rect(), background);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The rectangle reaches y = 300 + 260 = 560, past the 512-pixel bottom, so its lower rounded
    // corners are cut off.
    painter.drawRoundedRect(QRectF(136, 300, 240, 260), 90, 90); // shoulders
    painter.setBrush(colour.lighter(125));
    // The head spans y 110 to 300, so it meets the top of the shoulders exactly.
    painter.drawEllipse(QRectF(176, 110, 160, 190)); // head
    // The painter must release the image before it is saved.
    painter.end();

    QByteArray png;
    QBuffer device(&png);
    device.open(QIODevice::WriteOnly);
    image.save(&device, "PNG");
    return png;
}
