#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class ControlsViewModel;
class FavoritesGridModel;
class QWindow;

// The controls panel's own state beside the view model: which section
// shows, the hover flags of the animations button and the favourites grid,
// the input field's height, whether the window is shown (the indicators
// animate only then), and the panel's actions that reach beyond the view
// model (the animations window, the settings window). Main thread only.
class ControlsPanelState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the controls window")
    Q_PROPERTY(Section section READ section NOTIFY sectionChanged)
    // The favourites grid stands in for the message area: at once when the
    // animations button or the grid is hovered, one event later when neither
    // is (so that moving from one onto the other keeps it).
    Q_PROPERTY(bool showsFavorites READ showsFavorites NOTIFY showsFavoritesChanged)
    Q_PROPERTY(bool isAnimationsButtonHovered READ isAnimationsButtonHovered WRITE setIsAnimationsButtonHovered
                   NOTIFY hoverChanged)
    Q_PROPERTY(bool isFavoritesListHovered READ isFavoritesListHovered WRITE setIsFavoritesListHovered NOTIFY
                   hoverChanged)
    // A user-chosen animation or expression plays: the animations button stops it.
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double inputHeight READ inputHeight NOTIFY inputHeightChanged)
    // The field's frame: 40 .. 120.
    Q_PROPERTY(double inputFrameHeight READ inputFrameHeight NOTIFY inputHeightChanged)
    // The voice language's name, "System Default" when it has none.
    Q_PROPERTY(QString languageDisplayName READ languageDisplayName NOTIFY languageDisplayNameChanged)
    Q_PROPERTY(bool isShown READ isShown NOTIFY isShownChanged)
    // The height the shown error banner needs for all of its content (its
    // view reports it); 0 while none shows. The window grows to it.
    Q_PROPERTY(double bannerHeight READ bannerHeight WRITE setBannerHeight NOTIFY bannerHeightChanged)

public:
    enum Section { RecordingSection, LocaleErrorSection, VoiceErrorSection, ContentSection };
    Q_ENUM(Section)

    ControlsPanelState(ControlsViewModel *viewModel, FavoritesGridModel *favorites,
                       std::function<void()> openSettings, QObject *parent = nullptr);

    Section section() const;
    bool showsFavorites() const;
    bool isAnimationsButtonHovered() const { return m_isAnimationsButtonHovered; }
    void setIsAnimationsButtonHovered(bool hovered);
    bool isFavoritesListHovered() const { return m_isFavoritesListHovered; }
    void setIsFavoritesListHovered(bool hovered);
    bool isPlaying() const;
    double inputHeight() const { return m_inputHeight; }
    double inputFrameHeight() const;
    QString languageDisplayName() const;
    bool isShown() const { return m_isShown; }
    void setShown(bool shown);
    double bannerHeight() const { return m_bannerHeight; }
    void setBannerHeight(double height);

    // The input field came on screen: one line high.
    Q_INVOKABLE void inputAppeared();
    // Enter in the field, or the send button.
    Q_INVOKABLE void send();
    // Stops what the user started playing, else opens the animations window.
    Q_INVOKABLE void animationsButtonClicked();
    // The voice indicator's language: the settings window, after this event.
    Q_INVOKABLE void openSettings();
    // The message field's focus may have changed (a click, a caret move,
    // typing, the focus itself): the view model's flag follows it.
    Q_INVOKABLE void updateFocusState(bool focused);

Q_SIGNALS:
    void sectionChanged();
    void showsFavoritesChanged();
    void hoverChanged();
    void isPlayingChanged();
    void inputHeightChanged();
    void languageDisplayNameChanged();
    void isShownChanged();
    void bannerHeightChanged();
    // The controls window hid the panel, or the view model dropped the flag
    // while the field held the keyboard (the conversation was closed): the
    // field gives up the keyboard.
    void resignTextFieldFocus();
    // A window of the application stopped being the active one: the field
    // reports its focus again.
    void focusRefreshRequested();

private:
    void textChanged();
    void updateShowsFavorites();

    QPointer<ControlsViewModel> m_viewModel;
    QPointer<FavoritesGridModel> m_favorites;
    std::function<void()> m_openSettings;
    bool m_isAnimationsButtonHovered = false;
    bool m_isFavoritesListHovered = false;
    bool m_showsFavorites = false;
    double m_inputHeight = 40.0;
    bool m_isShown = false;
    double m_bannerHeight = 0.0;
    bool m_wasInputFocused = false;
    bool m_fieldReportsFocus = false; // as the field last reported
    QPointer<QWindow> m_activeWindow;
};
