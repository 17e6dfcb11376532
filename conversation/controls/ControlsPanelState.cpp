/*
 * Sits between the QML controls panel and ControlsViewModel. It re-announces the view model's
 * changes as the panel's own notify signals and works out the section, the playing flag and the
 * language name from the view model on each read. It also keeps the panel's local state: the hover
 * flags, input height, shown flag and banner height. Focus flows both ways: the field reports it
 * through updateFocusState, while a dropped view-model flag, a bus event or another window
 * becoming active ask the field to resign or to report again. The buttons forward to the view
 * model, the event bus or the settings action.
 */
#include "ControlsPanelState.h"

#include "ControlsPanelGeometry.h"
#include "ControlsViewModel.h"
#include "FavoritesGridModel.h"

#include "platform/EventBus.h"
#include "platform/Log.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <cmath>

namespace {
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

ControlsPanelState::ControlsPanelState(ControlsViewModel *viewModel, FavoritesGridModel *favorites,
                                       std::function<void()> openSettings, QObject *parent)
    : QObject(parent)
    , m_viewModel(viewModel)
    , m_favorites(favorites)
    , m_openSettings(std::move(openSettings))
    , m_wasInputFocused(viewModel->isInputFocused())
{
    // Each of these view-model signals can change section(), so all four feed sectionChanged.
    for (auto signal : {&ControlsViewModel::isRecordingChanged, &ControlsViewModel::isPreparingRecordingChanged,
                        &ControlsViewModel::localeErrorChanged, &ControlsViewModel::voiceErrorChanged})
        connect(viewModel, signal, this, &ControlsPanelState::sectionChanged);
    for (auto signal : {&ControlsViewModel::isPlayingManualAnimationChanged,
                        &ControlsViewModel::isFacialExpressionAppliedChanged})
        connect(viewModel, signal, this, &ControlsPanelState::isPlayingChanged);
    connect(viewModel, &ControlsViewModel::recognitionLanguageChanged, this,
            &ControlsPanelState::languageDisplayNameChanged);
    connect(viewModel, &ControlsViewModel::inputTextChanged, this, &ControlsPanelState::textChanged);
    connect(viewModel, &ControlsViewModel::isInputFocusedChanged, this, [this] {
        const bool focused = m_viewModel->isInputFocused();
        // The old value comes from m_wasInputFocused, which is seeded in the initialiser list so
        // the first change logs the right pair.
        Log::write(QStringLiteral("isInputFocused change %1 %2").arg(boolText(m_wasInputFocused), boolText(focused)));
        m_wasInputFocused = focused;
        // Dropped by the view model (the conversation was closed) while the
        // field holds the keyboard: the field gives it up too. Keeping the
        // caret, its next report (at any change of window) would turn the
        // flag back on with no click in it.
        if (!focused && m_fieldReportsFocus)
            Q_EMIT resignTextFieldFocus();
    });
    connect(favorites, &FavoritesGridModel::tilesChanged, this, &ControlsPanelState::updateShowsFavorites);
    // Any sender on the shared bus can make the field give up the keyboard.
    EventBus::shared().observe(BusEvents::ResignTextFieldFocus, this,
                               [this](const BusEvent &) { Q_EMIT resignTextFieldFocus(); });
    // Checked once the window change is complete, as after a click.
    m_activeWindow = QGuiApplication::focusWindow();
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *window) {
        // A refresh is requested only when some window had been active before, so activating the
        // application from no active window requests none.
        const bool resigned = m_activeWindow != nullptr;
        m_activeWindow = window;
        if (resigned)
            QMetaObject::invokeMethod(this, &ControlsPanelState::focusRefreshRequested, Qt::QueuedConnection);
    });
}

ControlsPanelState::Section ControlsPanelState::section() const
{
    // Recording outranks both errors, and a locale error outranks a voice error.
    if (m_viewModel->isRecording() || m_viewModel->isPreparingRecording())
        return RecordingSection;
    if (m_viewModel->localeError())
        return LocaleErrorSection;
    if (m_viewModel->voiceError())
        return VoiceErrorSection;
    return ContentSection;
}

bool ControlsPanelState::showsFavorites() const
{
    return m_showsFavorites;
}

void ControlsPanelState::updateShowsFavorites()
{
    // A deleted or empty favourites model hides the grid whatever the hover.
    const bool shows =
        (m_isAnimationsButtonHovered || m_isFavoritesListHovered) && m_favorites && m_favorites->hasFavorites();
    if (shows == m_showsFavorites)
        return;
    m_showsFavorites = shows;
    Q_EMIT showsFavoritesChanged();
}

void ControlsPanelState::setIsAnimationsButtonHovered(bool hovered)
{
    if (hovered == m_isAnimationsButtonHovered)
        return;
    m_isAnimationsButtonHovered = hovered;
    Q_EMIT hoverChanged();
    // The pointer leaves the button and enters the grid in one move: the grid
    // must still be there when its own hover is handled.
    if (hovered)
        updateShowsFavorites();
    else
        QMetaObject::invokeMethod(this, &ControlsPanelState::updateShowsFavorites, Qt::QueuedConnection);
}

void ControlsPanelState::setIsFavoritesListHovered(bool hovered)
{
    if (hovered == m_isFavoritesListHovered)
        return;
    m_isFavoritesListHovered = hovered;
    Q_EMIT hoverChanged();
    if (hovered)
        updateShowsFavorites();
    else
        QMetaObject::invokeMethod(this, &ControlsPanelState::updateShowsFavorites, Qt::QueuedConnection);
}

bool ControlsPanelState::isPlaying() const
{
    return m_viewModel->isPlayingManualAnimation() || m_viewModel->isFacialExpressionApplied();
}

double ControlsPanelState::inputFrameHeight() const
{
    return ControlsPanelGeometry::inputFrameHeight(m_inputHeight);
}

QString ControlsPanelState::languageDisplayName() const
{
    const QString name = m_viewModel->recognitionLanguage().displayName();
    return name.isEmpty() ? QStringLiteral("System Default") : name;
}

void ControlsPanelState::setShown(bool shown)
{
    // Like the other setters, it emits only on a real change.
    if (shown == m_isShown)
        return;
    m_isShown = shown;
    Q_EMIT isShownChanged();
}

void ControlsPanelState::setBannerHeight(double height)
{
    if (height == m_bannerHeight)
        return;
    m_bannerHeight = height;
    Q_EMIT bannerHeightChanged();
}

void ControlsPanelState::inputAppeared()
{
    // Resets to 40, which inputFrameHeight keeps at 40. A later change to one line of text (32)
    // differs by 8 and is applied.
    if (m_inputHeight == 40.0)
        return;
    m_inputHeight = 40.0;
    Q_EMIT inputHeightChanged();
}

void ControlsPanelState::textChanged()
{
    // Small differences are ignored so that the field does not jitter.
    const double height = ControlsPanelGeometry::inputHeight(m_viewModel->inputText());
    // Adding a line to one-line text moves the height from 32 to 54. Retyping text with the same
    // number of lines gives the same height, and nothing is emitted.
    if (std::abs(height - m_inputHeight) <= 1.0)
        return;
    m_inputHeight = height;
    Q_EMIT inputHeightChanged();
}

void ControlsPanelState::send()
{
    m_viewModel->sendMessage();
}

void ControlsPanelState::animationsButtonClicked()
{
    // While something plays, the button stops it; otherwise it posts OpenAnimationsWindow on the
    // shared bus for whatever opens that window.
    if (isPlaying())
        m_viewModel->stopCurrentAnimation();
    else
        EventBus::shared().post(BusEvents::OpenAnimationsWindow);
}

void ControlsPanelState::openSettings()
{
    if (!m_openSettings)
        return;
    // A copy of the action runs on a later event-loop turn, and not at all if this object is
    // destroyed first.
    QTimer::singleShot(0, this, [action = m_openSettings] { action(); });
}

void ControlsPanelState::updateFocusState(bool focused)
{
    Log::debug([] { return QStringLiteral("updateFocusState cals"); });
    // Stored before the view model is told, so that if the focus handler above runs from this
    // call, it sees the field's current report. For a lost focus, it then does not ask the field
    // to resign again.
    m_fieldReportsFocus = focused;
    if (m_viewModel->isInputFocused() != focused)
        m_viewModel->setIsInputFocused(focused);
}
