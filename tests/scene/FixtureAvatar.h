#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>

class Scene;
class SceneNode;

// A procedural stand-in for a service avatar, written as GLB: the usual
// skeleton under "Armature" ("Hips" > "Spine" ... fingers, 67 joints), skinned
// meshes named like the service's ("Wolf3D_Head" with the 52 ARKit blend
// shapes plus "mouthOpen" and "mouthSmile", "Wolf3D_Teeth", "EyeLeft",
// "EyeRight", "Wolf3D_Body", "Wolf3D_Outfit_Top", "Wolf3D_Outfit_Bottom",
// "Wolf3D_Outfit_Footwear", "Wolf3D_Hair"), textured materials, a blended
// hair cap. Also animation files for the same skeleton.
class FixtureAvatar
{
public:
    struct Options
    {
        int textureSize = 128;     // pixels per side of each texture
        float detail = 0.5f;       // tessellation: 1 is about the service's vertex count
        bool sparseTargets = true; // morph targets as sparse accessors
        // The shape of other tools' exports: "Armature" scaled (0.01 for a
        // rig in centimetres: the bones' translations in centimetres, the
        // vertices and inverse bind matrices in world units), a prefix on
        // every joint name ("mixamorig:"), the parts as primitives of two
        // meshes ("Body", "Head") without blend shapes, and the clips of
        // writeAnimations plus two pose clips in the model file itself.
        float armatureScale = 1.0f;
        QString jointPrefix;
        bool twoMeshes = false;
        bool embeddedClips = false;
    };

    // A humanoid as other tools export it: the options above at 0.01,
    // "mixamorig:", two meshes, embedded clips.
    static Options thirdPartyExport();

    static bool writeAvatar(const QString &path, const Options &options);
    static bool writeAvatar(const QString &path) { return writeAvatar(path, Options()); }
    // Two clips on the same skeleton: "Idle" (a gentle sway, 2 s) and "Wave"
    // (the right arm raised and waving, 2 s), in that order. With pose
    // clips, then "T-Pose" and "A-Pose", each two keys 1/15 s apart.
    static bool writeAnimations(const QString &path, bool withPoseClips = false);

    static QStringList arkitBlendShapes();
    static QStringList jointNames();

    // A stage for looking at it: the desktop avatar's light rig (key, fill,
    // rim and ambient, the key light with soft shadows when asked) and its
    // framing camera, added to the scene's root.
    static void addLights(Scene &scene, bool shadows);
    static std::shared_ptr<SceneNode> addCamera(Scene &scene);
    // A render with alpha over a grey checkerboard, which shows its edges.
    static QImage onCheckerboard(const QImage &image);
};
