#pragma once

#include "FacialAnimationEditorPreview.h"

#include "core/StoredAvatar.h"
#include "platform/MediaTimer.h"
#include "stage/FacialEmotionData.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class FacialAnimationEditorModel;
class WebViewManager;

// What the emotion editor's view keeps beside the model it edits: the
// avatar in the preview, the face the preview reported, the catalogue's
// emotions to load from, and the live preview. Weights, steps and animation
// parameters reach the face 0.3 s after the last change; "Is Animated" and
// the mode at once; a loaded emotion 0.1 s after "Load". Changing the avatar
// returns the old face to neutral and forgets it until the preview reports
// the new one. Main thread only.
class FacialAnimationEditorViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The emotion editor's window makes its view model")
    // A StoredAvatar, or null.
    Q_PROPERTY(QVariant selectedAvatar READ selectedAvatarValue WRITE setSelectedAvatarValue NOTIFY
                   selectedAvatarChanged)
    // The FaceHandle the preview reported last, or null.
    Q_PROPERTY(QVariant facialAnimationManager READ facialAnimationManagerValue NOTIFY facialAnimationManagerChanged)
    Q_PROPERTY(bool showJSON READ showJSON WRITE setShowJSON NOTIFY showJSONChanged)
    Q_PROPERTY(bool showIconPicker READ showIconPicker WRITE setShowIconPicker NOTIFY showIconPickerChanged)
    // The "Select Emotion" rows after "None": {id, title} in listing order.
    Q_PROPERTY(QVariantList emotionChoices READ emotionChoices NOTIFY emotionChoicesChanged)
    // Empty: none.
    Q_PROPERTY(QString selectedEmotionId READ selectedEmotionIdText WRITE setSelectedEmotionIdText NOTIFY
                   selectedEmotionIdChanged)
    Q_PROPERTY(QStringList animationModes READ animationModes CONSTANT)
    // The model's JSON object, or "Error generating JSON"; follows every edit.
    Q_PROPERTY(QString jsonOutput READ jsonOutput NOTIFY jsonOutputChanged)
    // The repeat-count slider (1 to 10), whose top stands for "for ever".
    Q_PROPERTY(double repeatPosition READ repeatPosition WRITE setRepeatPosition NOTIFY repeatCountChanged)
    // "∞" for a count of -1, else the count.
    Q_PROPERTY(QString repeatText READ repeatText NOTIFY repeatCountChanged)
    // The rhythmic mode's parameters as the face plays them: the model's,
    // else the face's defaults.
    Q_PROPERTY(double shownFrequency READ shownFrequency NOTIFY rhythmChanged)
    Q_PROPERTY(double shownNoise READ shownNoise NOTIFY rhythmChanged)
    Q_PROPERTY(double shownAsymmetry READ shownAsymmetry NOTIFY rhythmChanged)

public:
    static constexpr double previewDebounce = 0.3;
    static constexpr double loadPreviewDelay = 0.1;
    static constexpr double defaultFrequency = 6.0;
    static constexpr float defaultNoise = 0.05f;
    static constexpr float defaultAsymmetry = 0.03f;

    FacialAnimationEditorViewModel(FacialAnimationEditorModel *model, WebViewManager *library,
                                   QStringList animationModes = defaultAnimationModes(), QObject *parent = nullptr);

    // The modes the face plays, in the order the picker offers them.
    static QStringList defaultAnimationModes();

    const std::optional<StoredAvatar> &selectedAvatar() const { return m_selectedAvatar; }
    void setSelectedAvatar(const std::optional<StoredAvatar> &avatar);
    const FaceHandle &facialAnimationManager() const { return m_facialAnimationManager; }
    bool showJSON() const { return m_showJSON; }
    void setShowJSON(bool show);
    bool showIconPicker() const { return m_showIconPicker; }
    void setShowIconPicker(bool show);
    const QHash<QString, FacialEmotionData> &availableEmotions() const { return m_availableEmotions; }
    const QStringList &emotionOrder() const { return m_emotionOrder; }
    // The ids the picker lists: the catalogue's order (ids without an entry
    // left out), else every id sorted.
    QStringList listedEmotionIds() const;
    QVariantList emotionChoices() const;
    const std::optional<QString> &selectedEmotionId() const { return m_selectedEmotionId; }
    void setSelectedEmotionId(const std::optional<QString> &id);
    const QStringList &animationModes() const { return m_animationModes; }
    QString jsonOutput() const;
    double repeatPosition() const;
    // 10 or more: for ever; below, the whole part.
    void setRepeatPosition(double position);
    QString repeatText() const;
    double shownFrequency() const;
    double shownNoise() const;
    double shownAsymmetry() const;
    // A debounced update is waiting.
    bool hasPendingPreview() const { return m_previewTask.isValid(); }

    // Each time the view is shown: the active avatar (else the library's
    // first, else none) and the catalogue read afresh.
    Q_INVOKABLE void loadInitialState();
    // The preview's reports.
    Q_INVOKABLE void managerCreated(const QVariant &manager);
    Q_INVOKABLE void blendShapesLoaded(const QStringList &names);
    // Loads the chosen catalogue emotion into the model; the face shows it
    // 0.1 s later, and a debounced update waiting from before never comes.
    Q_INVOKABLE void loadSelectedEmotion();
    // The face back to neutral, the weights to 0, no animation, mode or
    // steps; timing and names stay.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void removeAnimationStep(int index);
    // The model's catalogue entry (or nothing) on the clipboard.
    Q_INVOKABLE void copyJSON();

    void schedulePreviewUpdate();
    void applyPreview();

Q_SIGNALS:
    void selectedAvatarChanged();
    void facialAnimationManagerChanged();
    void showJSONChanged();
    void showIconPickerChanged();
    void emotionChoicesChanged();
    void selectedEmotionIdChanged();
    void jsonOutputChanged();
    void repeatCountChanged();
    void rhythmChanged();

private:
    QVariant selectedAvatarValue() const;
    void setSelectedAvatarValue(const QVariant &value);
    QVariant facialAnimationManagerValue() const;
    QString selectedEmotionIdText() const { return m_selectedEmotionId.value_or(QString()); }
    void setSelectedEmotionIdText(const QString &id);
    void setFacialAnimationManager(const FaceHandle &manager);
    void handleAvatarChange();
    void observeModel();

    FacialAnimationEditorModel *m_model;
    QPointer<WebViewManager> m_library;
    QStringList m_animationModes;
    std::optional<StoredAvatar> m_selectedAvatar;
    FaceHandle m_facialAnimationManager;
    bool m_showJSON = false;
    bool m_showIconPicker = false;
    QHash<QString, FacialEmotionData> m_availableEmotions;
    QStringList m_emotionOrder;
    std::optional<QString> m_selectedEmotionId;
    MediaTimer m_previewTask;
};
