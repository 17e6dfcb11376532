/*
 * Holds the editable fields of one facial emotion for a QML editor; each setter emits its change
 * signal only when the value really changes, and the QVariant accessors map empty optionals to an
 * invalid QVariant and back. Editing keeps the base weights and every step keyed on the sorted
 * list of available blend shape names. makeEmotionData and loadEmotion convert to and from
 * FacialEmotionData. generateJSON and jsonEntryText write one sorted catalogue entry. The two
 * static loaders read FacialEmotions.json from the resource bundle, one for the emotions and one
 * for their order.
 */
#include "FacialAnimationEditorModel.h"

#include "SortedJson.h"

#include "platform/Log.h"
#include "resources/ResourceBundle.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <limits>

namespace {
// The catalogue's name in the resource bundle; both loaders read the same file.
const QString catalogueName = QStringLiteral("FacialEmotions.json");

// An invalid or null QVariant becomes an empty optional; anything else goes through value<T>(), so
// a value that does not convert yields T's default, 0.
template<typename T>
std::optional<T> optionalNumber(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.value<T>();
}

// The inverse of optionalNumber: an empty optional gives an invalid QVariant.
template<typename T>
QVariant variantOf(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// Converts each weight to double for QML, keeping its blend shape name as the key.
QVariantMap weightsValue(const BlendShapeWeights &weights)
{
    QVariantMap map;
    for (auto it = weights.begin(); it != weights.end(); ++it)
        map.insert(it.key(), double(it.value()));
    return map;
}

// The weights above 0; a weight of exactly 0 is left out.
SortedJson::Object positiveWeights(const BlendShapeWeights &weights)
{
    SortedJson::Object object;
    for (auto it = weights.begin(); it != weights.end(); ++it) {
        // The comparison is against float 0, so even a tiny weight such as 0.0001 is written.
        if (it.value() > 0.0f)
            object.emplace(it.key(), it.value());
    }
    return object;
}

// The catalogue's top-level object. Nothing when the file is missing, cannot
// be read or is no JSON object; `logging` says whether the first two say so.
std::optional<QJsonObject> readCatalogue(bool logging)
{
    // An empty path means the bundle has no such resource.
    const QString path = ResourceBundle::resource(catalogueName);
    if (path.isEmpty()) {
        if (logging)
            Log::write(QStringLiteral("⚠️ FacialAnimationEditorModel: FacialEmotions.json not found in bundle"));
        return std::nullopt;
    }
    QFile file(path);
    QString error;
    QJsonDocument document;
    // A file that opens but fails to parse reports the parser's message and byte offset, for
    // example "... at offset 120"; a file that fails to open reports its own error string.
    if (file.open(QIODevice::ReadOnly)) {
        QJsonParseError parseError;
        document = QJsonDocument::fromJson(file.readAll(), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            error = parseError.errorString() + QStringLiteral(" at offset %1").arg(parseError.offset);
    } else {
        error = file.errorString();
    }
    if (!error.isEmpty()) {
        if (logging)
            Log::write(QStringLiteral("⚠️ FacialAnimationEditorModel: Failed to load FacialEmotions.json: ") + error);
        return std::nullopt;
    }
    // Valid JSON that is not an object, such as a top-level array, yields nothing and is never
    // logged, whatever `logging` says.
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}
} // namespace

FacialAnimationEditorModel::FacialAnimationEditorModel(QObject *parent)
    : QObject(parent)
{
}

// MARK: Fields

void FacialAnimationEditorModel::setId(const QString &id)
{
    // Each setter returns early on an equal value, so loadEmotion emits signals only for the
    // fields that differ.
    if (id == m_id)
        return;
    m_id = id;
    Q_EMIT idChanged();
}

void FacialAnimationEditorModel::setDisplayName(const QString &name)
{
    if (name == m_displayName)
        return;
    m_displayName = name;
    Q_EMIT displayNameChanged();
}

void FacialAnimationEditorModel::setIcon(const QString &icon)
{
    if (icon == m_icon)
        return;
    m_icon = icon;
    Q_EMIT iconChanged();
}

void FacialAnimationEditorModel::setBlendShapes(const BlendShapeWeights &weights)
{
    if (weights == m_blendShapes)
        return;
    m_blendShapes = weights;
    Q_EMIT blendShapesChanged();
}

void FacialAnimationEditorModel::setIsAnimated(bool animated)
{
    if (animated == m_isAnimated)
        return;
    m_isAnimated = animated;
    Q_EMIT isAnimatedChanged();
}

void FacialAnimationEditorModel::setAnimationMode(const std::optional<QString> &mode)
{
    if (mode == m_animationMode)
        return;
    m_animationMode = mode;
    Q_EMIT animationModeChanged();
}

void FacialAnimationEditorModel::setAnimationDuration(double seconds)
{
    // The doubles are compared exactly; a NaN never equals itself, so setting NaN emits every
    // time.
    if (seconds == m_animationDuration)
        return;
    m_animationDuration = seconds;
    Q_EMIT animationDurationChanged();
}

void FacialAnimationEditorModel::setAnimationRepeatCount(qint64 count)
{
    if (count == m_animationRepeatCount)
        return;
    m_animationRepeatCount = count;
    Q_EMIT animationRepeatCountChanged();
}

void FacialAnimationEditorModel::setAnimationFrequency(std::optional<double> frequency)
{
    // Two empty optionals compare equal; an empty and a set one always differ.
    if (frequency == m_animationFrequency)
        return;
    m_animationFrequency = frequency;
    Q_EMIT animationFrequencyChanged();
}

void FacialAnimationEditorModel::setAnimationNoise(std::optional<float> noise)
{
    if (noise == m_animationNoise)
        return;
    m_animationNoise = noise;
    Q_EMIT animationNoiseChanged();
}

void FacialAnimationEditorModel::setAnimationAsymmetry(std::optional<float> asymmetry)
{
    if (asymmetry == m_animationAsymmetry)
        return;
    m_animationAsymmetry = asymmetry;
    Q_EMIT animationAsymmetryChanged();
}

void FacialAnimationEditorModel::setAnimationSteps(const QList<BlendShapeWeights> &steps)
{
    if (steps == m_animationSteps)
        return;
    m_animationSteps = steps;
    Q_EMIT animationStepsChanged();
}

QVariantMap FacialAnimationEditorModel::blendShapesValue() const
{
    return weightsValue(m_blendShapes);
}

QVariant FacialAnimationEditorModel::animationModeValue() const
{
    return variantOf(m_animationMode);
}

// Anything other than null or invalid is kept as its text, so a number 2 becomes the mode "2".
void FacialAnimationEditorModel::setAnimationModeValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        setAnimationMode(std::nullopt);
    else
        setAnimationMode(value.toString());
}

QVariant FacialAnimationEditorModel::animationFrequencyValue() const
{
    return variantOf(m_animationFrequency);
}

void FacialAnimationEditorModel::setAnimationFrequencyValue(const QVariant &value)
{
    setAnimationFrequency(optionalNumber<double>(value));
}

QVariant FacialAnimationEditorModel::animationNoiseValue() const
{
    return variantOf(m_animationNoise);
}

void FacialAnimationEditorModel::setAnimationNoiseValue(const QVariant &value)
{
    setAnimationNoise(optionalNumber<float>(value));
}

QVariant FacialAnimationEditorModel::animationAsymmetryValue() const
{
    return variantOf(m_animationAsymmetry);
}

void FacialAnimationEditorModel::setAnimationAsymmetryValue(const QVariant &value)
{
    setAnimationAsymmetry(optionalNumber<float>(value));
}

// Each step becomes one map, in step order.
QVariantList FacialAnimationEditorModel::animationStepsValue() const
{
    QVariantList steps;
    for (const BlendShapeWeights &step : m_animationSteps)
        steps.append(weightsValue(step));
    return steps;
}

// MARK: Editing

void FacialAnimationEditorModel::updateAvailableBlendShapes(const QStringList &names)
{
    // Comparing sorted copies means the same names in a new order emit nothing; duplicates are
    // kept.
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    if (sorted != m_availableBlendShapes) {
        m_availableBlendShapes = sorted;
        Q_EMIT availableBlendShapesChanged();
    }
    // Runs whether or not the names changed, so the current weights always match the list: names
    // no longer present are dropped, and new names start at 0.
    setBlendShapes(onAvailableNames(m_blendShapes));
}

BlendShapeWeights FacialAnimationEditorModel::onAvailableNames(const BlendShapeWeights &weights) const
{
    // The result has one key per available name: for example, available {a, b} with weights {b:
    // 0.5, c: 1} gives {a: 0, b: 0.5}.
    BlendShapeWeights kept;
    for (const QString &name : m_availableBlendShapes)
        kept.insert(name, weights.value(name, 0.0f));
    return kept;
}

void FacialAnimationEditorModel::setBlendShapeValue(const QString &name, float value)
{
    // The name is not checked against the available ones; a later updateAvailableBlendShapes drops
    // it if it is not there.
    BlendShapeWeights weights = m_blendShapes;
    // The value goes through clampWeight before it is stored.
    weights.insert(name, clampWeight(value));
    setBlendShapes(weights);
}

void FacialAnimationEditorModel::addAnimationStep()
{
    // The new step is a copy of the current base weights, added at the end.
    QList<BlendShapeWeights> steps = m_animationSteps;
    steps.append(m_blendShapes);
    setAnimationSteps(steps);
}

void FacialAnimationEditorModel::setStepBlendShapeValue(int stepIndex, const QString &name, float value)
{
    // An index outside the list is ignored without any signal.
    if (stepIndex < 0 || stepIndex >= m_animationSteps.size())
        return;
    // Works on a copy so that setAnimationSteps can compare the old list with the new one.
    QList<BlendShapeWeights> steps = m_animationSteps;
    steps[stepIndex].insert(name, clampWeight(value));
    setAnimationSteps(steps);
}

FacialEmotionData FacialAnimationEditorModel::makeEmotionData() const
{
    FacialEmotionData data;
    data.id = m_id;
    data.displayName = m_displayName;
    data.icon = m_icon;
    data.blendShapes = m_blendShapes;
    data.isAnimated = m_isAnimated;
    // With no steps the field stays an empty optional rather than an empty list.
    if (!m_animationSteps.isEmpty())
        data.animationSteps = m_animationSteps;
    data.animationDuration = m_animationDuration;
    // The 64-bit count is clamped to int, so 3,000,000,000 becomes 2,147,483,647.
    data.animationRepeatCount = int(std::clamp<qint64>(m_animationRepeatCount, std::numeric_limits<int>::min(),
                                                       std::numeric_limits<int>::max()));
    data.animationMode = m_animationMode;
    data.animationFrequency = m_animationFrequency;
    data.animationNoise = m_animationNoise;
    data.animationAsymmetry = m_animationAsymmetry;
    return data;
}

void FacialAnimationEditorModel::loadEmotion(const FacialEmotionData &data)
{
    setId(data.id);
    setDisplayName(data.displayName);
    setIcon(data.icon);
    setIsAnimated(data.isAnimated);
    setAnimationMode(data.animationMode);
    setAnimationDuration(data.animationDuration);
    setAnimationRepeatCount(data.animationRepeatCount);
    setAnimationFrequency(data.animationFrequency);
    setAnimationNoise(data.animationNoise);
    setAnimationAsymmetry(data.animationAsymmetry);
    // Loaded weights are fitted to the current available names, as are the steps below.
    setBlendShapes(onAvailableNames(data.blendShapes));
    QList<BlendShapeWeights> steps;
    // Missing steps load as an empty list.
    for (const BlendShapeWeights &step : data.animationSteps.value_or(QList<BlendShapeWeights>()))
        steps.append(onAvailableNames(step));
    setAnimationSteps(steps);
}

// MARK: Output

std::optional<QString> FacialAnimationEditorModel::generateJSON() const
{
    // These three keys are always written, whether or not the emotion is animated.
    SortedJson::Object entry{
        {QStringLiteral("displayName"), m_displayName},
        {QStringLiteral("icon"), m_icon},
        {QStringLiteral("blendShapes"), positiveWeights(m_blendShapes)},
    };
    // Animation fields are written only while animated, so a non-animated emotion drops its
    // duration and repeat count even when they are set.
    if (m_isAnimated) {
        entry.emplace(QStringLiteral("isAnimated"), true);
        entry.emplace(QStringLiteral("animationDuration"), m_animationDuration);
        entry.emplace(QStringLiteral("animationRepeatCount"), m_animationRepeatCount);
        if (m_animationMode)
            entry.emplace(QStringLiteral("animationMode"), *m_animationMode);
        if (m_animationFrequency)
            entry.emplace(QStringLiteral("animationFrequency"), *m_animationFrequency);
        if (m_animationNoise)
            entry.emplace(QStringLiteral("animationNoise"), *m_animationNoise);
        if (m_animationAsymmetry)
            entry.emplace(QStringLiteral("animationAsymmetry"), *m_animationAsymmetry);
        // An empty step list writes no animationSteps key at all.
        if (!m_animationSteps.isEmpty()) {
            SortedJson::Array steps;
            for (const BlendShapeWeights &step : m_animationSteps)
                steps.append(positiveWeights(step));
            entry.emplace(QStringLiteral("animationSteps"), steps);
        }
    }
    QString error;
    std::optional<QString> text = SortedJson(entry).text(&error);
    // On failure the error is logged and nothing is returned.
    if (!text)
        Log::write(QStringLiteral("Error generating JSON: ") + error);
    return text;
}

std::optional<QString> FacialAnimationEditorModel::jsonEntryText() const
{
    // Produces `"<id>": <object>` as one catalogue line, or nothing when generateJSON failed.
    const std::optional<QString> json = generateJSON();
    if (!json)
        return std::nullopt;
    // The id is escaped like any JSON string, so that any id pastes as a
    // valid entry; ordinary ids read the same either way.
    return SortedJson::quoted(m_id) + QStringLiteral(": ") + *json;
}

// MARK: The catalogue

QHash<QString, FacialEmotionData> FacialAnimationEditorModel::loadEmotionLibrary()
{
    // Only a missing or unreadable file is logged here; a catalogue that is not an object is not.
    const std::optional<QJsonObject> top = readCatalogue(true);
    if (!top)
        return {};
    // A missing "emotions" key, or one that is not an object, gives an empty library.
    const QJsonValue emotions = top->value(u"emotions");
    if (!emotions.isObject())
        return {};
    const QJsonObject entries = emotions.toObject();
    // A single non-object entry rejects the whole library before any entry is parsed.
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it.value().isObject())
            return {};
    }
    QHash<QString, FacialEmotionData> library;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // By contrast, an entry that fromJson rejects is skipped on its own.
        std::optional<FacialEmotionData> data = FacialEmotionData::fromJson(it.key(), it.value().toObject());
        if (!data)
            continue;
        // Each kept entry has its tags cleared before it is stored.
        data->tags.reset();
        library.insert(it.key(), *data);
    }
    return library;
}

QStringList FacialAnimationEditorModel::loadEmotionOrder()
{
    // Reads the file again, this time without logging.
    const std::optional<QJsonObject> top = readCatalogue(false);
    if (!top)
        return {};
    const QJsonValue order = top->value(u"order");
    // A missing "order" array gives an empty list.
    if (!order.isArray())
        return {};
    QStringList ids;
    for (const QJsonValue &id : order.toArray()) {
        // One id that is not a string discards the whole order, not just that id.
        if (!id.isString())
            return {};
        ids.append(id.toString());
    }
    return ids;
}
