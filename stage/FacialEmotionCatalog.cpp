/*
 * Builds the emotion catalogue from the bundled JSON: load() finds and reads the file, and
 * fromJson() parses it and hands each entry object to FacialEmotionData::fromJson. A failure ends
 * in an empty or partial catalogue rather than an error, with a log line for a missing file, an
 * unopenable file or a parse error. The order list and the entries are read independently, so an
 * id in one need not appear in the other.
 */
#include "FacialEmotionCatalog.h"

#include "platform/Log.h"
#include "resources/ResourceBundle.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

FacialEmotionCatalog FacialEmotionCatalog::load()
{
    const QString path = ResourceBundle::resource(QStringLiteral("FacialEmotions.json"));
    // An empty path means the bundle has no such file; the caller gets an empty catalogue.
    if (path.isEmpty()) {
        Log::write(QStringLiteral("⚠️ FacialAnimationManager: FacialEmotions.json not found in bundle"));
        return {};
    }
    Log::write(QStringLiteral("✅ FacialAnimationManager: Found FacialEmotions.json at: ") + path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Log::write(QStringLiteral("⚠️ FacialAnimationManager: Failed to load FacialEmotions.json: ") + file.errorString());
        return {};
    }
    return fromJson(file.readAll());
}

FacialEmotionCatalog FacialEmotionCatalog::fromJson(const QByteArray &json)
{
    FacialEmotionCatalog catalog;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        Log::write(QStringLiteral("⚠️ FacialAnimationManager: Failed to load FacialEmotions.json: ")
                   + error.errorString() + QStringLiteral(" at offset %1").arg(error.offset));
        return catalog;
    }
    if (!document.isObject())
        return catalog;
    const QJsonObject top = document.object();

    // The order is taken only if every element is a string: ["happy", 3] leaves it empty rather
    // than keeping "happy".
    if (const QJsonValue order = top.value(u"order"); order.isArray()) {
        QStringList ids;
        bool allStrings = true;
        for (const QJsonValue &id : order.toArray()) {
            allStrings = allStrings && id.isString();
            ids.append(id.toString());
        }
        if (allStrings)
            catalog.order = ids;
    }

    const QJsonValue emotions = top.value(u"emotions");
    if (!emotions.isObject())
        return catalog;
    const QJsonObject entries = emotions.toObject();
    // One entry that is not an object drops every entry, not just itself; the catalogue then keeps
    // only the order read above.
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it.value().isObject())
            return catalog;
    }
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        auto data = FacialEmotionData::fromJson(it.key(), it.value().toObject());
        if (!data)
            continue;
        // Animated entries are kept without blendShapes; a non-animated one needs at least one
        // weight.
        if (!data->isAnimated && data->blendShapes.isEmpty()) {
            Log::write(QStringLiteral("⚠️ FacialAnimationManager: Non-animated emotion '%1' has no blendShapes, skipping")
                           .arg(it.key()));
            continue;
        }
        catalog.emotions.insert(it.key(), std::move(*data));
    }
    return catalog;
}
