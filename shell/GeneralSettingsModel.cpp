/*
 * Implements the settings form's model. The constructor reads the stored voice language and fixes
 * the render-quality note once for this machine. setAvatarSettings copies the store's config into
 * the form's fields and watches configChanged through followStore. Each form setter updates its
 * field, emits, and queues the store's setter through later only when the store differs. The
 * language skips the store and is saved one turn later under the scoped key and posted on the
 * event bus. Each test speech owns a new SpeechSynthesisManager and clears its playing flag from a
 * queued callback.
 */
#include "GeneralSettingsModel.h"

#include "core/ActiveUser.h"

#include "conversation/speech/SpeechSynthesisManager.h"
#include "stage/RendererBudget.h"
#include "platform/EventBus.h"
#include "platform/Log.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTimer>

namespace {
// The constructor's read and saveLanguage's write both pass this key through userScopedKey.
const QString languageKey = QStringLiteral("avatarLanguage");
} // namespace

GeneralSettingsModel::GeneralSettingsModel(QObject *parent)
    : QObject(parent)
    , m_renderQualityNote(renderQualityNote(RendererBudget::forThisMachine().isSoftwareRenderer()))
{
    const QString stored = QSettings().value(userScopedKey(languageKey)).toString();
    // A missing or unknown stored value falls back to Language::DEFAULT, so the form starts with a
    // valid raw value.
    m_selectedLanguage = Language::fromRawValue(stored).value_or(Language::DEFAULT).rawValue();
}

LaunchAtLoginManager *GeneralSettingsModel::launchAtLoginManager()
{
    // Made when the form is first shown, and kept by it.
    if (!m_launchAtLoginManager)
        m_launchAtLoginManager = new LaunchAtLoginManager(this);
    return m_launchAtLoginManager;
}

QVariantList GeneralSettingsModel::languages()
{
    QVariantList list;
    for (const Language &language : Language::allCases())
        list << QVariantMap{{QStringLiteral("value"), language.rawValue()}, {QStringLiteral("title"), language.displayName()}};
    return list;
}

void GeneralSettingsModel::setAvatarSettings(AvatarCreatorSettings *settings)
{
    // Setting the same store again does nothing. Otherwise the old store's observer is cut before
    // the new store is attached, so a replaced store's changes no longer reach the form.
    if (m_settings == settings)
        return;
    disconnect(m_storeObserver);
    m_settings = settings;
    // With a null store the fields keep their last values, and the signals below are still
    // emitted.
    if (settings) {
        const AvatarCreatorConfig &config = settings->config();
        m_avatarHeight = config.maxAvatarHeight;
        m_minFrames = double(config.minFrames);
        m_dynamicFrameRate = config.dynamicFrameRate;
        m_renderQuality = config.renderQuality;
        m_speechRate = config.speechRate;
        m_storeObserver = connect(settings, &AvatarCreatorSettings::configChanged, this, &GeneralSettingsModel::followStore);
    }
    // Every signal fires, changed or not, so bound controls reread all values from the new store.
    Q_EMIT avatarSettingsChanged();
    Q_EMIT avatarHeightChanged();
    Q_EMIT minFramesChanged();
    Q_EMIT dynamicFrameRateChanged();
    Q_EMIT renderQualityChanged();
    Q_EMIT speechRateChanged();
}

void GeneralSettingsModel::followStore()
{
    if (!m_settings)
        return;
    const AvatarCreatorConfig &config = m_settings->config();
    if (m_avatarHeight != config.maxAvatarHeight) {
        m_avatarHeight = config.maxAvatarHeight;
        Q_EMIT avatarHeightChanged();
    }
    // The form holds frames as a double and the store as an integer, and the comparison truncates:
    // a form value of 20.7 matches a stored 20 and is kept.
    if (qint64(m_minFrames) != config.minFrames) {
        m_minFrames = double(config.minFrames);
        Q_EMIT minFramesChanged();
    }
    if (m_dynamicFrameRate != config.dynamicFrameRate) {
        m_dynamicFrameRate = config.dynamicFrameRate;
        Q_EMIT dynamicFrameRateChanged();
    }
    if (m_renderQuality != config.renderQuality) {
        m_renderQuality = config.renderQuality;
        Q_EMIT renderQualityChanged();
    }
    // Compared as float, the store's type, so a double that narrows to the stored float counts as
    // equal.
    if (float(m_speechRate) != config.speechRate) {
        m_speechRate = config.speechRate;
        Q_EMIT speechRateChanged();
    }
}

void GeneralSettingsModel::later(std::function<void(AvatarCreatorSettings &)> change)
{
    // The store is captured as a guarded pointer, so a change queued before the store is destroyed
    // is dropped.
    QPointer<AvatarCreatorSettings> settings = m_settings;
    // The timer's context is this model, so the call is also dropped if the model is destroyed
    // first.
    QTimer::singleShot(0, this, [settings, change = std::move(change)] {
        if (settings)
            change(*settings);
    });
}

void GeneralSettingsModel::setSelectedLanguage(const QString &rawValue)
{
    const std::optional<Language> language = Language::fromRawValue(rawValue);
    // Unknown raw values are ignored, and so is the current choice.
    if (!language || m_selectedLanguage == rawValue)
        return;
    m_selectedLanguage = rawValue;
    Q_EMIT selectedLanguageChanged();
    // Every new choice is saved: the store's language is the one it read at
    // start, so comparing with it would lose a return to that language.
    QTimer::singleShot(0, this, [this, rawValue] { saveLanguage(rawValue); });
}

void GeneralSettingsModel::saveLanguage(const QString &rawValue)
{
    const std::optional<Language> language = Language::fromRawValue(rawValue);
    if (!language)
        return;
    // The parsed language's raw value is stored, and the bus event carries the Language itself
    // under "language".
    QSettings().setValue(userScopedKey(languageKey), language->rawValue());
    Log::write(QStringLiteral("💾 Saved language: ") + language->rawValue());
    EventBus::shared().post(BusEvents::LanguageChanged, nullptr,
                            {{QStringLiteral("language"), QVariant::fromValue(*language)}});
}

void GeneralSettingsModel::setAvatarHeight(double height)
{
    // An exact repeat, such as a slider sending the same value again, queues nothing.
    if (m_avatarHeight == height)
        return;
    m_avatarHeight = height;
    Q_EMIT avatarHeightChanged();
    // No store call is queued when the form returns to the store's current value, so a value that
    // followStore just copied is not written back.
    if (m_settings && m_settings->config().maxAvatarHeight != height)
        later([height](AvatarCreatorSettings &settings) { settings.setMaxAvatarHeight(height); });
}

double GeneralSettingsModel::heightUpperBound()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // A primary screen 1080 pixels high gives 540; one 300 pixels high gives 150, which is raised
    // to 200.
    const double bound = screen ? screen->geometry().height() / 2.0 : 450.0;
    return std::max(200.0, bound);
}

double GeneralSettingsModel::avatarHeightUpperBound() const
{
    return heightUpperBound();
}

void GeneralSettingsModel::setMinFrames(double frames)
{
    if (m_minFrames == frames)
        return;
    m_minFrames = frames;
    Q_EMIT minFramesChanged();
    // The store takes whole frames: 24.9 is written as 24 while the form keeps 24.9.
    const qint64 whole = qint64(frames);
    if (m_settings && m_settings->config().minFrames != whole)
        later([whole](AvatarCreatorSettings &settings) { settings.setMinFrames(whole); });
}

void GeneralSettingsModel::setDynamicFrameRate(bool enabled)
{
    if (m_dynamicFrameRate == enabled)
        return;
    m_dynamicFrameRate = enabled;
    Q_EMIT dynamicFrameRateChanged();
    if (m_settings && m_settings->config().dynamicFrameRate != enabled)
        later([enabled](AvatarCreatorSettings &settings) { settings.setDynamicFrameRate(enabled); });
}

void GeneralSettingsModel::setRenderQuality(const QString &rawValue)
{
    // An unknown raw value such as "high" is ignored.
    const std::optional<RenderQualityMode> mode = RenderQualityMode::fromRawValue(rawValue);
    if (!mode || m_renderQuality == *mode)
        return;
    m_renderQuality = *mode;
    Q_EMIT renderQualityChanged();
    if (m_settings && m_settings->config().renderQuality != *mode)
        later([mode = *mode](AvatarCreatorSettings &settings) { settings.setRenderQuality(mode); });
}

QString GeneralSettingsModel::renderQualitySymbol() const
{
    switch (m_renderQuality.value()) {
    case RenderQualityMode::economy:
        return QStringLiteral("leaf.fill");
    case RenderQualityMode::balanced:
        return QStringLiteral("scale.3d");
    case RenderQualityMode::maximum:
        return QStringLiteral("sparkles");
    }
    // Each of the three modes returns above, so this is reached only for a value outside them; the
    // other two switches below work the same way.
    return QString();
}

QString GeneralSettingsModel::renderQualityDescription() const
{
    switch (m_renderQuality.value()) {
    case RenderQualityMode::economy:
        return QStringLiteral("Best battery life, minimal rendering");
    case RenderQualityMode::balanced:
        return QStringLiteral("Good balance between quality and performance");
    case RenderQualityMode::maximum:
        return QStringLiteral("Best visual quality, higher battery usage");
    }
    return QString();
}

QString GeneralSettingsModel::renderQualityColor() const
{
    switch (m_renderQuality.value()) {
    case RenderQualityMode::economy:
        return QStringLiteral("green");
    case RenderQualityMode::balanced:
        return QStringLiteral("blue");
    case RenderQualityMode::maximum:
        return QStringLiteral("orange");
    }
    return QString();
}

QString GeneralSettingsModel::renderQualityNote(bool softwareRenderer)
{
    // Empty with a GPU, so the view can show no note.
    if (!softwareRenderer)
        return QString();
    // Each cost factor gets one decimal and a times sign: 0.5 shows as "0.5×".
    const auto times = [](double factor) { return QString::number(factor, 'f', 1) + QStringLiteral("×"); };
    return QStringLiteral("Drawn without a GPU, so Balanced is lightened for software drawing. Economy costs about %1 "
                          "its CPU time, Maximum about %2.")
        .arg(times(RendererBudget::economyCost), times(RendererBudget::maximumCost));
}

void GeneralSettingsModel::setSpeechRate(double rate)
{
    if (m_speechRate == rate)
        return;
    m_speechRate = rate;
    Q_EMIT speechRateChanged();
    // The store holds a float, so both the comparison and the queued value use the narrowed rate.
    const float value = float(rate);
    if (m_settings && m_settings->config().speechRate != value)
        later([value](AvatarCreatorSettings &settings) { settings.setSpeechRate(value); });
}

// Defined here, where SpeechSynthesisManager is a complete type, because the unique_ptr member's
// destructor needs the full type.
GeneralSettingsModel::~GeneralSettingsModel() = default;

void GeneralSettingsModel::toggleTestSpeech()
{
    if (!m_isTestSpeechPlaying) {
        playTestSpeech();
        return;
    }
    // Stopping keeps the manager, so testSpeechError stays readable until the next play replaces
    // it.
    if (m_testSpeechManager)
        m_testSpeechManager->stop();
    setTestSpeechPlaying(false);
}

void GeneralSettingsModel::playTestSpeech()
{
    setTestSpeechPlaying(true);
    // Replacing the unique_ptr destroys the previous test's synthesizer before this one speaks.
    m_testSpeechManager = std::make_unique<SpeechSynthesisManager>();
    connect(m_testSpeechManager.get(), &SpeechSynthesisManager::audioOutputErrorChanged, this,
            &GeneralSettingsModel::testSpeechErrorChanged);
    // Emitted once the new manager is in place, because the error read now comes from it and may
    // differ from the old one's.
    Q_EMIT testSpeechErrorChanged();
    QPointer<GeneralSettingsModel> self(this);
    // The finished callback does not touch the model directly: it queues an invocation, and the
    // flag is cleared in a later turn only if the model still exists.
    m_testSpeechManager->setOnSpeechFinished([self] {
        QMetaObject::invokeMethod(
            self,
            [self] {
                if (self)
                    self->setTestSpeechPlaying(false);
            },
            Qt::QueuedConnection);
    });
    // The test speaks in the form's selected language, which may not have been saved yet, falling
    // back to the default.
    m_testSpeechManager->updateText(testSentence, Language::fromRawValue(m_selectedLanguage).value_or(Language::DEFAULT),
                                    true);
}

QString GeneralSettingsModel::testSpeechError() const
{
    // Before the first test there is no manager and so no error.
    return m_testSpeechManager ? m_testSpeechManager->audioOutputError() : QString();
}

void GeneralSettingsModel::setTestSpeechPlaying(bool playing)
{
    // Emits only on a real change, so a finished callback that arrives after a manual stop emits
    // nothing.
    if (m_isTestSpeechPlaying == playing)
        return;
    m_isTestSpeechPlaying = playing;
    Q_EMIT isTestSpeechPlayingChanged();
}
