// persona-preview [--dark]: the persona sheets against an in-process local
// backend with a signed-in test user, one avatar and a few shared profiles,
// for people working on the sheets. Touches no settings or keychain of the
// machine: everything lives in a temporary folder and in memory.

#include "persona/PersonaProfileService.h"

#include "backend/AuthTokens.h"
#include "backend/TokenStore.h"
#include "core/ActiveUser.h"
#include "core/Environment.h"
#include "core/StoredAvatar.h"
#include "core/UserSessionTaskManager.h"
#include "library/AvatarService.h"
#include "platform/AppIdentity.h"
#include "platform/MemorySecretStore.h"
#include "server/TestBackend.h"
#include "tools/commandline/ToolApplication.h"
#include "tools/commandline/ToolCommandLine.h"
#include "ui/MessageSnapshot.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QTemporaryDir>
#include <QUuid>

namespace {
// The preview window, loaded from memory. Its two buttons open the character-profile and
// shared-profiles sheets, which reach the service and the avatar through the context properties
// main sets before loading. The title line follows the avatar name and the profile the character
// sheet reports as saved, and clears when that profile is deleted.
const char *windowQml = R"(
import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui
import Murrowvane.Persona

Window {
    id: window
    width: 820; height: 660; visible: true
    title: "Persona sheets"
    color: SystemColors.dark ? "#1e1e20" : "#ececee"
    property string avatarName: "Ada"
    property string personaName: ""

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: window.avatarName + (window.personaName.length > 0 ? " · " + window.personaName : "")
            font.pixelSize: 18
            color: SystemColors.label
        }
        SheetButton {
            Layout.alignment: Qt.AlignHCenter
            title: "Character profile…"
            onClicked: personaSheet.present()
        }
        SheetButton {
            Layout.alignment: Qt.AlignHCenter
            title: "Shared profiles…"
            onClicked: sharedSheet.present()
        }
    }

    ModalSheet {
        id: personaSheet
        content: Component {
            AvatarPersonaSettingsSheet {
                avatar: previewAvatar
                initialAvatarName: window.avatarName
                personaService: service
                onAvatarNameChanged: name => window.avatarName = name
                onProfileSaved: archetype => window.personaName = archetype
                onProfileDeleted: window.personaName = ""
                onDismissed: personaSheet.close()
            }
        }
    }
    ModalSheet {
        id: sharedSheet
        content: Component {
            SharedProfilesSheet {
                personaService: service
                onDismissed: sharedSheet.close()
            }
        }
    }
})";

// Points the XDG config, data and cache variables at subfolders of the temporary home, making each
// folder first. Anything that finds its files through these variables then writes inside home,
// which the QTemporaryDir removes when it is destroyed.
void setHome(const QTemporaryDir &home)
{
    for (const auto &[variable, folder] : {std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_DATA_HOME", "data"},
                                           std::pair{"XDG_CACHE_HOME", "cache"}}) {
        const QString path = home.filePath(QString::fromLatin1(folder));
        QDir().mkpath(path);
        qputenv(variable, path.toLocal8Bit());
    }
}

// A custom profile with the given name and background and fixed interests and style settings, so
// the two seeded shared profiles differ only in name and background.
PersonaProfileUpdateRequest sharedProfile(const QString &name, const QString &background)
{
    PersonaProfileUpdateRequest request;
    request.archetype = name;
    request.is_custom = true;
    request.background = background;
    request.interests = {QStringLiteral("Books"), QStringLiteral("Music")};
    request.msg_length = QStringLiteral("medium");
    request.initiative = QStringLiteral("medium");
    request.self_disclosure = QStringLiteral("sometimes");
    request.addressing_style = QStringLiteral("you");
    return request;
}
} // namespace

int main(int argc, char **argv)
{
    // The variables are set before the application object is made, so they are in place for
    // everything that runs after.
    QTemporaryDir home;
    setHome(home);
    // Built with the default Refuse, so without a display the command line is still answered, and
    // requireDisplay below then stops the run with 1.
    const ToolApplication app(argc, argv);
    AppIdentity::apply();
    ToolCommandLine parser(QStringLiteral("The persona sheets against an in-process backend."));
    const QCommandLineOption darkOption(QStringLiteral("dark"), QStringLiteral("Use the dark appearance."));
    parser.addOption(darkOption);
    // No positional arguments; --dark is the only option besides --help.
    if (const std::optional<int> status = parser.read(0, 0))
        return *status;
    if (const std::optional<int> status = app.requireDisplay())
        return *status;
    MessageSnapshot::applyAppearance(parser.isSet(darkOption));

    TestBackend backend;
    MemorySecretStore secrets;
    // Secrets live in this in-memory store for the run; the shared pointer is cleared again after
    // the event loop ends.
    SecretStore::setSharedForTesting(&secrets);
    // The backend's address replaces the environment's values, so the services below and the
    // sheets send their requests to the in-process backend.
    Environment::setValuesForTesting(QJsonObject{{QStringLiteral("API_BASE_URL"), backend.baseUrlText()}});
    const TestBackend::User user = backend.signIn(QStringLiteral("preview@murrowvane.local"));
    // waitFor blocks until the coroutine finishes, so the signed-in user's tokens are stored as a
    // Bearer pair before any request needs them.
    QCoro::waitFor(TokenStore::save(AuthTokens{user.accessToken, user.refreshToken, QStringLiteral("Bearer"), 3600}));
    // The user is made active and its session started before the avatar and profile requests that
    // follow.
    setActiveUserId(user.id);
    UserSessionTaskManager::shared().startSession(user.id);

    StoredAvatar avatar;
    avatar.id = QUuid::createUuid();
    avatar.avatarId = QStringLiteral("preview-avatar");
    // The avatar is created on the backend before the window opens, so the character sheet works
    // on an avatar the backend already holds.
    QCoro::waitFor(AvatarService(backend.baseUrlText()).createAvatar(avatar));
    PersonaProfileService service(backend.baseUrlText());
    // Two shared profiles are seeded for the shared-profiles sheet to list.
    QCoro::waitFor(service.createTemplate(
        sharedProfile(QStringLiteral("Study buddy"), QStringLiteral("Keeps you on track with short sessions."))));
    QCoro::waitFor(service.createTemplate(
        sharedProfile(QStringLiteral("Night owl"), QStringLiteral("Up late, calm and curious."))));

    QQmlApplicationEngine engine;
    // QML imports are also looked for from the resource root.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("service"), &service);
    engine.rootContext()->setContextProperty(QStringLiteral("previewAvatar"), QVariant::fromValue(avatar));
    // The in-memory QML gets a qrc URL as its base, so relative references resolve inside the
    // resources.
    engine.loadData(windowQml, QUrl(QStringLiteral("qrc:/persona-preview/Window.qml")));
    // No root object means the QML could not be loaded or created; the tool exits with 1 and
    // prints no message of its own.
    if (engine.rootObjects().isEmpty())
        return 1;
    // Runs until the application quits; then the session ends and the shared secret store is
    // cleared while the stack objects still exist.
    const int status = QCoreApplication::exec();
    UserSessionTaskManager::shared().endSession();
    SecretStore::setSharedForTesting(nullptr);
    return status;
}
