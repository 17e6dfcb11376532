/*
 * Downloads one avatar. The metadata comes first and supplies the thumbnail's update time. The
 * model and the thumbnail are then requested together. The thumbnail runs on its own token, which
 * the caller's token cancels, so that a model failure can stop just the thumbnail.
 */
#include "AvatarDownloader.h"

#include "backend/AvatarMetadata.h"
#include "platform/JsonReader.h"

#include <QObject>

#include <exception>

AvatarDownloader::AvatarDownloader(ReadyPlayerMeAPI api)
    : m_api(std::move(api))
{
}

AvatarRenderParams AvatarDownloader::modelParams()
{
    // The options are fixed, so every download asks for the same model variant.
    AvatarRenderParams params;
    params.scene = AvatarRenderParams::AvatarScene::fullbodyPortraitV1;
    params.armature = AvatarRenderParams::AvatarArmature::standard;
    params.pose = AvatarRenderParams::AvatarPose::aPose;
    params.lod = 0;
    params.textureAtlas = AvatarRenderParams::TextureAtlas::none;
    params.textureSizeLimit = 1024;
    params.useDracoMeshCompression = false;
    params.useHands = false;
    params.morphTargets = {QStringLiteral("ARKit")};
    return params;
}

Avatar2DRenderParams AvatarDownloader::thumbnailParams(const QString &updatedAt)
{
    Avatar2DRenderParams params;
    params.scene = AvatarRenderParams::AvatarScene::fullbodyPortraitV1;
    params.size = 512;
    params.camera = Avatar2DRenderParams::Avatar2DCamera::portrait;
    params.cacheControl = true;
    params.uat = updatedAt;
    return params;
}

QCoro::Task<AvatarFileSet> AvatarDownloader::download(QString avatarId, CancellationToken token) const
{
    AvatarFileSet files;
    files.metadata = co_await m_api.fetchAvatarMetadata(avatarId, token);

    std::optional<Avatar2DRenderParams> imageParams;
    try {
        // Metadata that decodes without an update time, or does not decode at all, leaves
        // imageParams empty.
        if (const std::optional<QString> updatedAt = AvatarMetadata::decode(files.metadata).updatedAt)
            imageParams = thumbnailParams(*updatedAt);
    } catch (const DecodingError &) {
        // Metadata of another shape still names the gender; the thumbnail
        // is then asked for without the update time.
    }

    // The thumbnail has a token of its own so that a failed model can stop it.
    CancellationToken thumbnailToken;
    // The forwarding from the caller's token is tied to context, which lives only as long as this
    // call.
    QObject context;
    token.onCancelled(&context, [thumbnailToken] { thumbnailToken.cancel(); });
    // Both tasks are created before either is awaited, so the two requests are in flight together.
    QCoro::Task<QByteArray> model = m_api.fetchAvatarModel(avatarId, modelParams(), token);
    QCoro::Task<QByteArray> thumbnail = m_api.fetchAvatarImage(
        avatarId, AvatarRenderParams::AvatarScene::fullbodyPortraitV1, 512, imageParams, thumbnailToken);

    std::exception_ptr modelError;
    try {
        files.model = co_await std::move(model);
    } catch (...) {
        modelError = std::current_exception();
    }
    // On a model failure the thumbnail is cancelled and still awaited, so it ends before this
    // frame goes; its own outcome is dropped, and the model's error is rethrown.
    if (modelError) {
        thumbnailToken.cancel();
        try {
            QByteArray ignored = co_await std::move(thumbnail);
            Q_UNUSED(ignored);
        } catch (...) {
        }
        std::rethrow_exception(modelError);
    }
    // A thumbnail failure after a good model propagates as it is.
    files.thumbnail = co_await std::move(thumbnail);
    co_return files;
}
