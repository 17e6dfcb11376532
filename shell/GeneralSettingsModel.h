#pragma once

#include "LaunchAtLoginManager.h"

#include "core/AvatarCreatorSettings.h"
#include "core/SpeechRate.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <memory>
#include <QtQml/qqmlregistration.h>

// The state of GeneralSettingsView: the form's own copy of each value,
// kept in step with the settings store both ways. A change made in the
// form reaches the store's setter one turn of the event loop later (never
// inside the change notification that caused it); a change of the store
// reaches the form when it differs. The voice language bypasses the store:
// it is written to the user's "avatarLanguage" and announced with
// "LanguageChanged". Main thread only.
class SpeechSynthesisManager;

class GeneralSettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AvatarCreatorSettings *avatarSettings READ avatarSettings WRITE setAvatarSettings NOTIFY avatarSettingsChanged)
    Q_PROPERTY(LaunchAtLoginManager *launchAtLoginManager READ launchAtLoginManager CONSTANT)
    // [{value: raw value, title: display name}] in the order of Language.
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)
    Q_PROPERTY(QString selectedLanguage READ selectedLanguage WRITE setSelectedLanguage NOTIFY selectedLanguageChanged)
    Q_PROPERTY(double avatarHeight READ avatarHeight WRITE setAvatarHeight NOTIFY avatarHeightChanged)
    Q_PROPERTY(double avatarHeightUpperBound READ avatarHeightUpperBound CONSTANT)
    Q_PROPERTY(double minFrames READ minFrames WRITE setMinFrames NOTIFY minFramesChanged)
    Q_PROPERTY(bool dynamicFrameRate READ dynamicFrameRate WRITE setDynamicFrameRate NOTIFY dynamicFrameRateChanged)
    // "economy", "balanced" or "maximum".
    Q_PROPERTY(QString renderQuality READ renderQuality WRITE setRenderQuality NOTIFY renderQualityChanged)
    Q_PROPERTY(QString renderQualitySymbol READ renderQualitySymbol NOTIFY renderQualityChanged)
    Q_PROPERTY(QString renderQualityDescription READ renderQualityDescription NOTIFY renderQualityChanged)
    // "green", "blue" or "orange".
    Q_PROPERTY(QString renderQualityColor READ renderQualityColor NOTIFY renderQualityChanged)
    // Under the levels where OpenGL draws in software: what the levels cost
    // there; empty with a GPU.
    Q_PROPERTY(QString renderQualityNote READ renderQualityNote CONSTANT)
    Q_PROPERTY(double speechRate READ speechRate WRITE setSpeechRate NOTIFY speechRateChanged)
    // A test sentence is being spoken at the chosen rate.
    Q_PROPERTY(bool isTestSpeechPlaying READ isTestSpeechPlaying NOTIFY isTestSpeechPlayingChanged)
    // Why the test sentence cannot be heard (no sound device); empty while
    // it can.
    Q_PROPERTY(QString testSpeechError READ testSpeechError NOTIFY testSpeechErrorChanged)

public:
    explicit GeneralSettingsModel(QObject *parent = nullptr);
    ~GeneralSettingsModel() override;

    AvatarCreatorSettings *avatarSettings() const { return m_settings; }
    void setAvatarSettings(AvatarCreatorSettings *settings);
    LaunchAtLoginManager *launchAtLoginManager();
    static QVariantList languages();

    const QString &selectedLanguage() const { return m_selectedLanguage; }
    void setSelectedLanguage(const QString &rawValue);
    double avatarHeight() const { return m_avatarHeight; }
    void setAvatarHeight(double height);
    double avatarHeightUpperBound() const;
    double minFrames() const { return m_minFrames; }
    void setMinFrames(double frames);
    bool dynamicFrameRate() const { return m_dynamicFrameRate; }
    void setDynamicFrameRate(bool enabled);
    QString renderQuality() const { return m_renderQuality.rawValue(); }
    void setRenderQuality(const QString &rawValue);
    QString renderQualitySymbol() const;
    QString renderQualityDescription() const;
    QString renderQualityColor() const;
    QString renderQualityNote() const { return m_renderQualityNote; }
    static QString renderQualityNote(bool softwareRenderer);
    double speechRate() const { return m_speechRate; }
    void setSpeechRate(double rate);
    bool isTestSpeechPlaying() const { return m_isTestSpeechPlaying; }
    QString testSpeechError() const;
    SpeechSynthesisManager *testSpeechManager() const { return m_testSpeechManager.get(); }

    Q_INVOKABLE void saveLanguage(const QString &rawValue);
    // Speaks the test sentence in the chosen language, or stops it.
    Q_INVOKABLE void toggleTestSpeech();

    static inline const QString testSentence = QStringLiteral(
        "Hello! This is a test of the speech synthesis speed. You can adjust the slider to make me speak faster or "
        "slower.");

    // Half the main screen's height; 450 without a screen; never below 200.
    static double heightUpperBound();

Q_SIGNALS:
    void avatarSettingsChanged();
    void selectedLanguageChanged();
    void avatarHeightChanged();
    void minFramesChanged();
    void dynamicFrameRateChanged();
    void renderQualityChanged();
    void speechRateChanged();
    void isTestSpeechPlayingChanged();
    void testSpeechErrorChanged();

private:
    // Takes the store's values that differ from the form's.
    void followStore();
    // Calls the store one turn later, when it still exists.
    void later(std::function<void(AvatarCreatorSettings &)> change);
    void playTestSpeech();
    void setTestSpeechPlaying(bool playing);

    QPointer<AvatarCreatorSettings> m_settings;
    QMetaObject::Connection m_storeObserver;
    LaunchAtLoginManager *m_launchAtLoginManager = nullptr;
    QString m_selectedLanguage;
    double m_avatarHeight = 300;
    double m_minFrames = 20;
    bool m_dynamicFrameRate = true;
    RenderQualityMode m_renderQuality = RenderQualityMode::balanced;
    QString m_renderQualityNote;
    double m_speechRate = SpeechRate::defaultRate;
    bool m_isTestSpeechPlaying = false;
    // The last test's synthesizer, kept until the next test replaces it.
    std::unique_ptr<SpeechSynthesisManager> m_testSpeechManager;
};
