/*
 * Joins the editor's model to the preview's face. It holds the chosen avatar, the face manager the
 * preview reported, the catalogue emotions and the selection, and it puts the model's edit on the
 * face as a temporary emotion. Weight, step and rhythm changes reach the face after a debounce
 * through m_previewTask, while animated and mode changes apply at once. An avatar change returns
 * the old face to neutral, drops the manager and cancels pending updates. It also re-emits model
 * changes as the JSON, repeat and rhythm notifications the view binds to, and turns catalogue
 * order, repeat slider positions and unset rhythm values into what the view shows.
 */
#include "FacialAnimationEditorViewModel.h"

#include "FacialAnimationEditorModel.h"

#include "devtools/DevToolAvatars.h"
#include "library/WebViewManager.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

FacialAnimationEditorViewModel::FacialAnimationEditorViewModel(FacialAnimationEditorModel *model,
                                                               WebViewManager *library, QStringList animationModes,
                                                               QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_library(library)
    , m_animationModes(std::move(animationModes))
{
    // Connects to the model once; the model pointer is dereferenced without checks everywhere
    // below, so it must not be null.
    observeModel();
}

QStringList FacialAnimationEditorViewModel::defaultAnimationModes()
{
    // Seven fixed mode names, in the order they are offered.
    return {QStringLiteral("rhythmic"), QStringLiteral("breathe"), QStringLiteral("blink"), QStringLiteral("tremor"),
            QStringLiteral("idle"), QStringLiteral("microexpressions"), QStringLiteral("decay")};
}

void FacialAnimationEditorViewModel::observeModel()
{
    FacialAnimationEditorModel *model = m_model;
    // Continuous edits are debounced; isAnimated and the mode go straight to applyPreview below,
    // and the face changes at once.
    for (auto changed : {&FacialAnimationEditorModel::blendShapesChanged,
                         &FacialAnimationEditorModel::animationStepsChanged,
                         &FacialAnimationEditorModel::animationDurationChanged,
                         &FacialAnimationEditorModel::animationFrequencyChanged,
                         &FacialAnimationEditorModel::animationNoiseChanged,
                         &FacialAnimationEditorModel::animationAsymmetryChanged})
        connect(model, changed, this, &FacialAnimationEditorViewModel::schedulePreviewUpdate);
    for (auto changed : {&FacialAnimationEditorModel::isAnimatedChanged, &FacialAnimationEditorModel::animationModeChanged})
        connect(model, changed, this, &FacialAnimationEditorViewModel::applyPreview);

    // The JSON follows every field that it is written from.
    for (auto changed :
         {&FacialAnimationEditorModel::displayNameChanged, &FacialAnimationEditorModel::iconChanged,
          &FacialAnimationEditorModel::blendShapesChanged, &FacialAnimationEditorModel::isAnimatedChanged,
          &FacialAnimationEditorModel::animationModeChanged, &FacialAnimationEditorModel::animationDurationChanged,
          &FacialAnimationEditorModel::animationRepeatCountChanged,
          &FacialAnimationEditorModel::animationFrequencyChanged, &FacialAnimationEditorModel::animationNoiseChanged,
          &FacialAnimationEditorModel::animationAsymmetryChanged, &FacialAnimationEditorModel::animationStepsChanged})
        connect(model, changed, this, &FacialAnimationEditorViewModel::jsonOutputChanged);
    // repeatPosition and repeatText follow the repeat count; rhythmChanged covers the three shown
    // values with defaults.
    connect(model, &FacialAnimationEditorModel::animationRepeatCountChanged, this,
            &FacialAnimationEditorViewModel::repeatCountChanged);
    for (auto changed : {&FacialAnimationEditorModel::animationFrequencyChanged,
                         &FacialAnimationEditorModel::animationNoiseChanged,
                         &FacialAnimationEditorModel::animationAsymmetryChanged})
        connect(model, changed, this, &FacialAnimationEditorViewModel::rhythmChanged);
}

// MARK: State

QVariant FacialAnimationEditorViewModel::selectedAvatarValue() const
{
    return DevToolAvatars::toVariant(m_selectedAvatar);
}

void FacialAnimationEditorViewModel::setSelectedAvatarValue(const QVariant &value)
{
    setSelectedAvatar(DevToolAvatars::fromVariant(value));
}

void FacialAnimationEditorViewModel::setSelectedAvatar(const std::optional<StoredAvatar> &avatar)
{
    if (avatar == m_selectedAvatar)
        return;
    m_selectedAvatar = avatar;
    // Emitted before the face is dropped, so listeners see the new avatar while the old manager is
    // still set.
    Q_EMIT selectedAvatarChanged();
    handleAvatarChange();
}

QVariant FacialAnimationEditorViewModel::facialAnimationManagerValue() const
{
    return m_facialAnimationManager ? QVariant::fromValue(m_facialAnimationManager) : QVariant();
}

void FacialAnimationEditorViewModel::setFacialAnimationManager(const FaceHandle &manager)
{
    if (manager == m_facialAnimationManager)
        return;
    m_facialAnimationManager = manager;
    Q_EMIT facialAnimationManagerChanged();
}

void FacialAnimationEditorViewModel::setShowJSON(bool show)
{
    if (show == m_showJSON)
        return;
    m_showJSON = show;
    Q_EMIT showJSONChanged();
}

void FacialAnimationEditorViewModel::setShowIconPicker(bool show)
{
    if (show == m_showIconPicker)
        return;
    m_showIconPicker = show;
    Q_EMIT showIconPickerChanged();
}

QStringList FacialAnimationEditorViewModel::listedEmotionIds() const
{
    QStringList ids;
    // Without a catalogue order, every id is listed, sorted. With one, only ordered ids found in
    // the catalogue are listed, so an emotion missing from "order" is hidden: order [b, x, a] with
    // emotions {a, b, c} lists [b, a].
    if (m_emotionOrder.isEmpty()) {
        ids = m_availableEmotions.keys();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    for (const QString &id : m_emotionOrder) {
        if (m_availableEmotions.contains(id))
            ids.append(id);
    }
    return ids;
}

QVariantList FacialAnimationEditorViewModel::emotionChoices() const
{
    QVariantList choices;
    for (const QString &id : listedEmotionIds()) {
        // Display name followed by the id in brackets, e.g. "Happy (happy)".
        const QString title = m_availableEmotions.value(id).displayName + QStringLiteral(" (") + id + u')';
        choices.append(QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("title"), title}});
    }
    return choices;
}

void FacialAnimationEditorViewModel::setSelectedEmotionId(const std::optional<QString> &id)
{
    if (id == m_selectedEmotionId)
        return;
    m_selectedEmotionId = id;
    Q_EMIT selectedEmotionIdChanged();
}

void FacialAnimationEditorViewModel::setSelectedEmotionIdText(const QString &id)
{
    // An empty text from QML means no selection.
    setSelectedEmotionId(id.isEmpty() ? std::nullopt : std::optional(id));
}

QString FacialAnimationEditorViewModel::jsonOutput() const
{
    // The model returns nothing when the JSON cannot be written, and the view then shows a fixed
    // error text.
    return m_model->generateJSON().value_or(QStringLiteral("Error generating JSON"));
}

double FacialAnimationEditorViewModel::repeatPosition() const
{
    const qint64 count = m_model->animationRepeatCount();
    // A count of -1 (for ever) maps to slider position 10, one past the highest finite count of 9;
    // other counts pass through unchanged.
    return count == -1 ? 10.0 : double(count);
}

void FacialAnimationEditorViewModel::setRepeatPosition(double position)
{
    // Truncates toward zero: 3.7 becomes 3, and 10 or more becomes -1 (for ever).
    m_model->setAnimationRepeatCount(position >= 10.0 ? -1 : qint64(position));
}

QString FacialAnimationEditorViewModel::repeatText() const
{
    const qint64 count = m_model->animationRepeatCount();
    return count == -1 ? QStringLiteral("∞") : QString::number(count);
}

double FacialAnimationEditorViewModel::shownFrequency() const
{
    // An unset value shows its default without writing it into the model.
    return m_model->animationFrequency().value_or(defaultFrequency);
}

double FacialAnimationEditorViewModel::shownNoise() const
{
    return m_model->animationNoise().value_or(defaultNoise);
}

double FacialAnimationEditorViewModel::shownAsymmetry() const
{
    return m_model->animationAsymmetry().value_or(defaultAsymmetry);
}

// MARK: Actions

void FacialAnimationEditorViewModel::loadInitialState()
{
    // The avatar is chosen first; the catalogue and its order are then read afresh on each call.
    if (m_library)
        setSelectedAvatar(DevToolAvatars::initialAvatar(*m_library));
    m_availableEmotions = FacialAnimationEditorModel::loadEmotionLibrary();
    m_emotionOrder = FacialAnimationEditorModel::loadEmotionOrder();
    // A single notification once both the emotions and the order are in.
    Q_EMIT emotionChoicesChanged();
}

void FacialAnimationEditorViewModel::managerCreated(const QVariant &manager)
{
    // A variant holding no FaceHandle converts to an empty one, which clears the manager.
    setFacialAnimationManager(manager.value<FaceHandle>());
}

void FacialAnimationEditorViewModel::blendShapesLoaded(const QStringList &names)
{
    // The model sorts these names and reshapes its static weights onto them.
    m_model->updateAvailableBlendShapes(names);
}

void FacialAnimationEditorViewModel::handleAvatarChange()
{
    // The old face goes back to neutral before it is let go, and invalidating the task drops a
    // debounced update still aimed at that face.
    if (m_facialAnimationManager)
        m_facialAnimationManager->resetToNeutral();
    setFacialAnimationManager(nullptr);
    m_previewTask.invalidate();
}

void FacialAnimationEditorViewModel::schedulePreviewUpdate()
{
    // The face as it is now: an avatar change meanwhile cancels this update.
    m_previewTask.start(previewDebounce, false, this, [this, manager = m_facialAnimationManager] {
        // Uses the manager captured when scheduled, but reads the model when it fires, so the
        // latest edit is applied.
        if (manager)
            manager->applyTemporaryEmotion(m_model->makeEmotionData(), 1.0f);
    });
}

void FacialAnimationEditorViewModel::applyPreview()
{
    // Weight 1 applies the edit in full; without a face, nothing happens.
    if (m_facialAnimationManager)
        m_facialAnimationManager->applyTemporaryEmotion(m_model->makeEmotionData(), 1.0f);
}

void FacialAnimationEditorViewModel::loadSelectedEmotion()
{
    // An id missing from the catalogue, or no selection, does nothing.
    if (!m_selectedEmotionId || !m_availableEmotions.contains(*m_selectedEmotionId))
        return;
    // Cancels a debounced update of the old edit before the model takes the catalogue record; the
    // face gets the loaded emotion after loadPreviewDelay.
    m_previewTask.invalidate();
    m_model->loadEmotion(m_availableEmotions.value(*m_selectedEmotionId));
    MediaTimer::singleShot(loadPreviewDelay, this, [this] { applyPreview(); });
}

void FacialAnimationEditorViewModel::reset()
{
    m_previewTask.invalidate();
    if (m_facialAnimationManager)
        m_facialAnimationManager->resetToNeutral();
    // Zeroes each name the static weights hold rather than clearing the map, so the weights stay
    // on the face's names. Id, names, icon, duration, repeat and rhythm values are kept.
    const QStringList names = m_model->blendShapes().keys();
    for (const QString &name : names)
        m_model->setBlendShapeValue(name, 0.0f);
    m_model->setIsAnimated(false);
    m_model->setAnimationMode(std::nullopt);
    m_model->setAnimationSteps({});
}

void FacialAnimationEditorViewModel::removeAnimationStep(int index)
{
    QList<BlendShapeWeights> steps = m_model->animationSteps();
    // An index outside the steps does nothing.
    if (index < 0 || index >= steps.size())
        return;
    steps.removeAt(index);
    m_model->setAnimationSteps(steps);
}

void FacialAnimationEditorViewModel::copyJSON()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Cleared first; when the entry cannot be written, the clipboard is left holding empty text.
    clipboard->clear();
    clipboard->setText(m_model->jsonEntryText().value_or(QString()));
}
