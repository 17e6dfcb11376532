/*
 * Declares the options of an avatar image request. Only size and camera are always sent; every
 * other option is sent only when set, and the scene reuses the model request's scene enum and its
 * words.
 */
#pragma once

#include "AvatarRenderParams.h"

#include <QMap>
#include <QString>

#include <optional>

// Options of an avatar image download, rendered as its query.
struct Avatar2DRenderParams
{
    using Avatar2DScene = AvatarRenderParams::AvatarScene;
    // Each of these enums must keep the order of the matching word table, since a word's place in
    // that table stands for the value.
    enum class Avatar2DCamera { portrait, fullbody, fit };
    enum class Avatar2DExpression { happy, lol, sad, scared, rage };
    enum class Avatar2DPose { powerStance, relaxed, standing, thumbsUp };

    std::optional<Avatar2DScene> scene;
    // Sent as a plain number.
    qint64 size = 512;
    // Sent only when set.
    std::optional<qint64> quality;
    Avatar2DCamera camera = Avatar2DCamera::portrait;
    std::optional<QString> background;
    std::optional<Avatar2DExpression> expression;
    std::optional<Avatar2DPose> pose;
    // A QMap keeps its keys sorted, so the blend-shape parts always come out in name order,
    // whatever order they were set in.
    QMap<QString, float> blendShapes;
    bool cacheControl = false;
    std::optional<QString> uat; // the metadata's updatedAt; sent only with cacheControl

    // "[scene=…&]size=…[&quality=…]&camera=…[&background=…][&expression=…]
    // [&pose=…][&blendShapes[name]=value…][&cacheControl=true[&uat=…]]"
    QString queryString() const;

    static QString rawValue(Avatar2DCamera camera);
    static QString rawValue(Avatar2DExpression expression);
    static QString rawValue(Avatar2DPose pose);
    static std::optional<Avatar2DCamera> cameraFromRawValue(QStringView text);
    static std::optional<Avatar2DExpression> expressionFromRawValue(QStringView text);
    static std::optional<Avatar2DPose> poseFromRawValue(QStringView text);
};
