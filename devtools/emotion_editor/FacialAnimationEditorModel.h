#pragma once

#include "stage/BlendShapeWeights.h"
#include "stage/FacialEmotionData.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The one emotion the emotion editor is composing: its catalogue fields, the
// weight of each blend shape of the face in the preview, and the key poses
// of a stepped animation. It turns the edit into emotion data for the face,
// loads a catalogue emotion into the edit, and writes the edit as one entry
// of "FacialEmotions.json". It knows no scene and no view. Main thread only.
//
// The operations keep the weights in 0..1 and, after updateAvailableBlendShapes
// and loadEmotion, the static weights on exactly the face's names; direct
// writes through the properties are taken as they come.
class FacialAnimationEditorModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The emotion editor's window makes its model")
    Q_PROPERTY(QString id READ id WRITE setId NOTIFY idChanged)
    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY displayNameChanged)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged)
    // Name to weight.
    Q_PROPERTY(QVariantMap blendShapes READ blendShapesValue NOTIFY blendShapesChanged)
    Q_PROPERTY(QStringList availableBlendShapes READ availableBlendShapes NOTIFY availableBlendShapesChanged)
    Q_PROPERTY(bool isAnimated READ isAnimated WRITE setIsAnimated NOTIFY isAnimatedChanged)
    // A mode name, or null for none.
    Q_PROPERTY(QVariant animationMode READ animationModeValue WRITE setAnimationModeValue NOTIFY animationModeChanged)
    Q_PROPERTY(double animationDuration READ animationDuration WRITE setAnimationDuration NOTIFY animationDurationChanged)
    // Negative: for ever.
    Q_PROPERTY(qint64 animationRepeatCount READ animationRepeatCount WRITE setAnimationRepeatCount NOTIFY
                   animationRepeatCountChanged)
    // Numbers, or null while absent.
    Q_PROPERTY(QVariant animationFrequency READ animationFrequencyValue WRITE setAnimationFrequencyValue NOTIFY
                   animationFrequencyChanged)
    Q_PROPERTY(QVariant animationNoise READ animationNoiseValue WRITE setAnimationNoiseValue NOTIFY animationNoiseChanged)
    Q_PROPERTY(QVariant animationAsymmetry READ animationAsymmetryValue WRITE setAnimationAsymmetryValue NOTIFY
                   animationAsymmetryChanged)
    // Name-to-weight maps, in playing order.
    Q_PROPERTY(QVariantList animationSteps READ animationStepsValue NOTIFY animationStepsChanged)

public:
    explicit FacialAnimationEditorModel(QObject *parent = nullptr);

    const QString &id() const { return m_id; }
    void setId(const QString &id);
    const QString &displayName() const { return m_displayName; }
    void setDisplayName(const QString &name);
    const QString &icon() const { return m_icon; }
    void setIcon(const QString &icon);
    const BlendShapeWeights &blendShapes() const { return m_blendShapes; }
    void setBlendShapes(const BlendShapeWeights &weights);
    const QStringList &availableBlendShapes() const { return m_availableBlendShapes; }
    bool isAnimated() const { return m_isAnimated; }
    void setIsAnimated(bool animated);
    const std::optional<QString> &animationMode() const { return m_animationMode; }
    void setAnimationMode(const std::optional<QString> &mode);
    double animationDuration() const { return m_animationDuration; }
    void setAnimationDuration(double seconds);
    qint64 animationRepeatCount() const { return m_animationRepeatCount; }
    void setAnimationRepeatCount(qint64 count);
    std::optional<double> animationFrequency() const { return m_animationFrequency; }
    void setAnimationFrequency(std::optional<double> frequency);
    std::optional<float> animationNoise() const { return m_animationNoise; }
    void setAnimationNoise(std::optional<float> noise);
    std::optional<float> animationAsymmetry() const { return m_animationAsymmetry; }
    void setAnimationAsymmetry(std::optional<float> asymmetry);
    const QList<BlendShapeWeights> &animationSteps() const { return m_animationSteps; }
    void setAnimationSteps(const QList<BlendShapeWeights> &steps);

    // The face's names, sorted; every name gets a weight (0 when it had
    // none) and weights of names the face lacks go. Steps stay as they are.
    Q_INVOKABLE void updateAvailableBlendShapes(const QStringList &names);
    // Clamped to 0..1; the name need not be one of the face's.
    Q_INVOKABLE void setBlendShapeValue(const QString &name, float value);
    // A copy of the static weights, zeros included, as the last step.
    Q_INVOKABLE void addAnimationStep();
    // Clamped to 0..1; an index outside the steps does nothing.
    Q_INVOKABLE void setStepBlendShapeValue(int stepIndex, const QString &name, float value);

    // The edit as emotion data (no tags; steps only when there are some).
    FacialEmotionData makeEmotionData() const;
    // Takes every field of the record, its weights and steps reduced to the
    // face's names (missing ones at 0, values unclamped). Tags are ignored.
    void loadEmotion(const FacialEmotionData &data);

    // The emotion as the JSON object of its catalogue entry: the names, the
    // weights above 0 and, for an animated emotion, its parameters and steps;
    // nothing (and a log line) when it cannot be written.
    std::optional<QString> generateJSON() const;
    // The entry as it goes into the catalogue's "emotions": the id as a JSON
    // string, a colon and the object.
    std::optional<QString> jsonEntryText() const;

    // The catalogue's emotions by id, read afresh; empty when it is missing
    // or broken (with a log line) or not shaped as a catalogue. Entries
    // without a display name or icon are left out.
    static QHash<QString, FacialEmotionData> loadEmotionLibrary();
    // The catalogue's "order" when it is a list of texts, else empty; silent.
    static QStringList loadEmotionOrder();

Q_SIGNALS:
    void idChanged();
    void displayNameChanged();
    void iconChanged();
    void blendShapesChanged();
    void availableBlendShapesChanged();
    void isAnimatedChanged();
    void animationModeChanged();
    void animationDurationChanged();
    void animationRepeatCountChanged();
    void animationFrequencyChanged();
    void animationNoiseChanged();
    void animationAsymmetryChanged();
    void animationStepsChanged();

private:
    QVariantMap blendShapesValue() const;
    QVariant animationModeValue() const;
    void setAnimationModeValue(const QVariant &value);
    QVariant animationFrequencyValue() const;
    void setAnimationFrequencyValue(const QVariant &value);
    QVariant animationNoiseValue() const;
    void setAnimationNoiseValue(const QVariant &value);
    QVariant animationAsymmetryValue() const;
    void setAnimationAsymmetryValue(const QVariant &value);
    QVariantList animationStepsValue() const;

    // The weights on exactly the available names: theirs where given, else 0.
    BlendShapeWeights onAvailableNames(const BlendShapeWeights &weights) const;

    QString m_id = QStringLiteral("new_emotion");
    QString m_displayName = QStringLiteral("New Emotion");
    QString m_icon = QStringLiteral("face.smiling");
    BlendShapeWeights m_blendShapes;
    QStringList m_availableBlendShapes;
    bool m_isAnimated = false;
    std::optional<QString> m_animationMode;
    double m_animationDuration = 1.0;
    qint64 m_animationRepeatCount = -1;
    std::optional<double> m_animationFrequency;
    std::optional<float> m_animationNoise;
    std::optional<float> m_animationAsymmetry;
    QList<BlendShapeWeights> m_animationSteps;
};
