#include "AvatarSettingsFixture.h"

#include "avatar_settings/AvatarSettingsViewModel.h"
#include "library/AvatarFolder.h"
#include "persona/PersonaProfileUpdateRequest.h"
#include "support/ViewDriver.h"
#include "ui/MessageSnapshot.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

using namespace ViewDriver;

namespace {
QString renderPath(const QString &name)
{
    const QString folder = QStringLiteral(MURROWVANE_RENDER_DIR);
    QDir().mkpath(folder);
    return QDir(folder).filePath(name + QStringLiteral(".png"));
}

// A thumbnail as the avatar service draws one: a figure on a tinted ground.
QByteArray thumbnail(const QColor &ground, const QColor &figure)
{
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(ground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(figure);
    painter.drawEllipse(QPointF(128, 96), 46, 52);
    QPainterPath body;
    body.moveTo(40, 256);
    body.cubicTo(48, 170, 90, 150, 128, 150);
    body.cubicTo(166, 150, 208, 170, 216, 256);
    painter.drawPath(body);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

PersonaProfileUpdateRequest persona(const QString &name, const QString &background)
{
    PersonaProfileUpdateRequest request;
    request.archetype = name;
    request.is_custom = true;
    request.background = background;
    request.msg_length = QStringLiteral("medium");
    request.initiative = QStringLiteral("medium");
    request.self_disclosure = QStringLiteral("sometimes");
    request.addressing_style = QStringLiteral("you");
    return request;
}

// The avatars window's content in a window of its size, as the application
// shows it.
class OverviewViewTest : public AvatarSettingsTest
{
protected:
    void TearDown() override
    {
        window.reset();
        MessageSnapshot::applyAppearance(false);
        AvatarSettingsTest::TearDown();
    }

    QQuickWindow *show()
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.rootContext()->setContextProperty(QStringLiteral("library"), library.get());
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Murrowvane.AvatarSettings
            Window {
                width: 800; height: 600; visible: true
                AvatarSettingsView { objectName: "overview"; anchors.fill: parent; webViewManager: library }
            })",
                          QUrl(QStringLiteral("qrc:/test/Avatars.qml")));
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        EXPECT_TRUE(window) << component.errorString().toStdString();
        if (!window)
            return nullptr;
        EXPECT_TRUE(waitUntil([&] { return window->isExposed(); }));
        window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window.get();
    }

    AvatarSettingsViewModel *viewModel()
    {
        QQuickItem *overview = item(QStringLiteral("overview"));
        return overview ? overview->property("viewModel").value<AvatarSettingsViewModel *>() : nullptr;
    }

    QQuickItem *item(const QString &name, QQuickItem *within = nullptr)
    {
        QQuickItem *found = nullptr;
        waitUntil([&] { return (found = findItem(within ? within : window->contentItem(), name)) != nullptr; }, 5s);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }

    // The card of the avatar with this avatar-service id.
    QQuickItem *cardOf(const QString &avatarId)
    {
        QQuickItem *found = nullptr;
        waitUntil([&] {
            found = findItem(window->contentItem(),
                             [&](QQuickItem *candidate) { return candidate->property("avatarId").toString() == avatarId; });
            return found != nullptr;
        });
        EXPECT_TRUE(found) << avatarId.toStdString();
        return found;
    }

    void click(const QString &name, QQuickItem *within = nullptr) { ViewDriver::click(window.get(), item(name, within)); }

    static void scrollToEnd(QQuickItem *flickable)
    {
        if (flickable)
            flickable->setProperty("contentY", flickable->property("contentHeight").toReal() - flickable->height());
        processEventsFor(50ms);
    }

    void clickTitled(const QString &title)
    {
        QQuickItem *found = nullptr;
        waitUntil([&] { return (found = findTitled(window->contentItem(), title)) != nullptr; });
        ASSERT_TRUE(found) << title.toStdString();
        ViewDriver::click(window.get(), found);
    }

    QImage render(const QString &name)
    {
        processEventsFor(500ms); // sheet transitions, scrolling, pulses
        const QImage image = window->grabWindow();
        EXPECT_TRUE(image.save(renderPath(name)));
        EXPECT_GT(colourCount(image), 30) << name.toStdString();
        return image;
    }

    // Gives the avatar a real thumbnail.
    void paintThumbnail(const StoredAvatar &avatar, const QColor &ground, const QColor &figure)
    {
        QFile file(QDir(library->userStorageURL()).filePath(avatar.thumbnailFileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(thumbnail(ground, figure));
    }

    void closeSheet() { QTest::keyClick(window.get(), Qt::Key_Escape); }

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};
} // namespace

TEST_F(OverviewViewTest, AnEmptyLibraryInvitesToCreate)
{
    for (const bool dark : {false, true}) {
        MessageSnapshot::applyAppearance(dark);
        ASSERT_TRUE(show());
        EXPECT_EQ(item(QStringLiteral("subtitle"))->property("text").toString(),
                  QStringLiteral("Create your first avatar to get started"));
        EXPECT_EQ(item(QStringLiteral("createButton"))->property("title").toString(), QStringLiteral("Create your avatar"));
        EXPECT_EQ(item(QStringLiteral("createButton"))->property("iconName").toString(), QStringLiteral("plus"));
        EXPECT_FALSE(findItem(window->contentItem(), QStringLiteral("avatarCount")));
        EXPECT_FALSE(findItem(window->contentItem(), QStringLiteral("avatarList")));
        // The block stands in the middle of the window.
        const QQuickItem *create = item(QStringLiteral("createButton"));
        const qreal middle = create->mapToScene(QPointF(0, 0)).y();
        EXPECT_GT(middle, 200);
        EXPECT_LT(middle, 400);
        render(dark ? QStringLiteral("dark-overview-empty") : QStringLiteral("overview-empty"));
        window.reset();
    }
}

TEST_F(OverviewViewTest, TheOverviewAndEachSheet)
{
    const StoredAvatar mia = addAvatar(QStringLiteral("mia"), QStringLiteral("Mia"));
    const StoredAvatar noor = addAvatar(QStringLiteral("noor"), QStringLiteral("Noor"));
    const StoredAvatar fresh = addAvatar(QStringLiteral("fresh"));
    paintThumbnail(mia, QColor("#f4d9c6"), QColor("#c0714f"));
    paintThumbnail(noor, QColor("#cfe3f5"), QColor("#3a6ea5"));
    PersonaProfileService personas(backend.baseUrlText());
    awaitTask(personas.updateProfile(QStringLiteral("mia"),
                                     persona(QStringLiteral("Lighthouse keeper"), QStringLiteral("Dry humour."))));
    awaitTask(personas.assignPreset(QStringLiteral("noor"), QStringLiteral("calm_mentor")));
    awaitTask(personas.createTemplate(persona(QStringLiteral("Study buddy"), QStringLiteral("Short sessions."))));
    befriend(QStringLiteral("mia"), 12);
    befriend(QStringLiteral("noor"), 1);
    library->setActiveAvatar(noor.id);

    for (const bool dark : {false, true}) {
        const QString prefix = dark ? QStringLiteral("dark-") : QString();
        MessageSnapshot::applyAppearance(dark);
        ASSERT_TRUE(show());
        AvatarSettingsViewModel *model = viewModel();
        ASSERT_TRUE(model);
        ASSERT_TRUE(waitUntil([&] { return model->relationshipSummaries().size() == 2; }));
        EXPECT_EQ(item(QStringLiteral("avatarCount"))->property("text").toString(), QStringLiteral("Avatars: 3"));
        EXPECT_EQ(item(QStringLiteral("createButton"))->property("title").toString(), QStringLiteral("Manage"));
        EXPECT_EQ(item(QStringLiteral("avatarName"), cardOf(QStringLiteral("fresh")))->property("text").toString(),
                  QStringLiteral("Unnamed avatar"));
        EXPECT_TRUE(item(QStringLiteral("thumbnailPlaceholder"), cardOf(QStringLiteral("fresh"))));
        render(prefix + QStringLiteral("overview"));

        // The relationship in detail, from the pill.
        click(QStringLiteral("relationshipPill"), cardOf(QStringLiteral("mia")));
        EXPECT_EQ(model->relationshipInfoAvatarId(), QStringLiteral("mia"));
        EXPECT_TRUE(item(QStringLiteral("relationshipDetail")));
        render(prefix + QStringLiteral("overview-relationship"));
        closeSheet();
        processEventsFor(200ms);
        EXPECT_TRUE(model->relationshipInfoAvatarId().isEmpty());

        // The persona sheet of a named avatar.
        click(QStringLiteral("personaButton"), cardOf(QStringLiteral("mia")));
        ASSERT_TRUE(item(QStringLiteral("customProfileCard")));
        render(prefix + QStringLiteral("sheet-persona"));
        click(QStringLiteral("cancelButton"), item(QStringLiteral("avatarPersonaSheet")));

        // The name sheet first for one without a name.
        processEventsFor(300ms);
        click(QStringLiteral("personaButton"), cardOf(QStringLiteral("fresh")));
        ASSERT_TRUE(item(QStringLiteral("avatarNameSheet")));
        EXPECT_FALSE(item(QStringLiteral("saveButton"), item(QStringLiteral("avatarNameSheet")))->isEnabled());
        render(prefix + QStringLiteral("sheet-name"));
        click(QStringLiteral("cancelButton"), item(QStringLiteral("avatarNameSheet")));
        processEventsFor(300ms);

        // The runtime settings, with a reset's confirmation.
        click(QStringLiteral("runtimeSettingsButton"), cardOf(QStringLiteral("noor")));
        QQuickItem *runtime = item(QStringLiteral("avatarRuntimeSettingsSheet"));
        ASSERT_TRUE(runtime);
        ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("saveButton"), runtime)->isEnabled(); }));
        render(prefix + QStringLiteral("sheet-runtime-settings"));
        scrollToEnd(item(QStringLiteral("settingsList"), runtime));
        scrollToEnd(item(QStringLiteral("settingsList"), runtime));
    click(QStringLiteral("resetMemoryButton"), runtime);
        ASSERT_TRUE(item(QStringLiteral("resetMemoryAlert")));
        render(prefix + QStringLiteral("sheet-runtime-settings-reset"));
        closeSheet();
        processEventsFor(300ms);
        click(QStringLiteral("cancelButton"), runtime);
        processEventsFor(300ms);

        // The shared profiles.
        click(QStringLiteral("sharedProfilesButton"));
        ASSERT_TRUE(item(QStringLiteral("sharedProfilesView")));
        render(prefix + QStringLiteral("sheet-shared-profiles"));
        click(QStringLiteral("closeButton"), item(QStringLiteral("sharedProfilesView")));
        processEventsFor(300ms);

        // A failure of the library.
        library->setErrorMessage(QStringLiteral("Failed to reload avatar: The avatar service could not be reached."));
        ASSERT_TRUE(item(QStringLiteral("errorAlert")));
        render(prefix + QStringLiteral("overview-error"));
        clickTitled(QStringLiteral("OK"));
        library->setErrorMessage(std::nullopt);
        window.reset();
    }
}
