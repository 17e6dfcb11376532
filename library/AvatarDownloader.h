#pragma once

#include "AvatarFileSet.h"

#include "backend/ReadyPlayerMeAPI.h"
#include "platform/CancellationToken.h"

#include <QCoro/QCoroTask>

// Fetches an avatar's three files from the avatar service: the metadata
// first, then the model and the thumbnail at the same time. The thumbnail
// carries the metadata's update time, so a changed avatar never shows a
// cached picture.
class AvatarDownloader
{
public:
    explicit AvatarDownloader(ReadyPlayerMeAPI api);

    // Throws RPMAPIError, or CancellationError when the token is cancelled;
    // a failed model download cancels the thumbnail's.
    QCoro::Task<AvatarFileSet> download(QString avatarId, CancellationToken token) const;

    // The model options: full-body portrait scene, standard armature, A
    // pose, LOD 0, no atlas, textures up to 1024, the ARKit morph targets.
    static AvatarRenderParams modelParams();
    // The thumbnail options for a metadata update time.
    static Avatar2DRenderParams thumbnailParams(const QString &updatedAt);

private:
    ReadyPlayerMeAPI m_api;
};
