/*
 * Serves the body-animation catalogue read from the bundle's Animations.json and attaches
 * animation clips to an avatar scene. tables() builds the catalogue once into a shared, immutable
 * snapshot: groups by category and by id, and per-variant configs by category; every lookup reads
 * that snapshot. findAnimationConfig picks a config by gender fallback and index or by name, and
 * resolveAnimationResource turns it into a file in the gender and category folder. loadAnimation
 * parses that file's clips through a path-keyed cache and plays each clip on the scene's Armature
 * node. The catalogue and the clip cache are each guarded by their own mutex.
 */
#include "AnimationManager.h"

#include "DecimalText.h"
#include "StageRandom.h"

#include "platform/JsonReader.h"
#include "platform/Log.h"
#include "resources/ResourceBundle.h"
#include "scene/AnimationPlayer.h"
#include "scene/GltfLoader.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <algorithm>
#include <limits>
#include <map>

// Holds the catalogue in the shapes the lookups need; it is built in one pass in tables() and
// never changed afterwards.
struct AnimationManager::Tables
{
    QList<AnimationGroup> allGroups;
    // Groups per category keep catalogue order, while std::map keeps the categories themselves in
    // enum order.
    std::map<AnimationCategory::Case, QList<AnimationGroup>> groupsByCategory;
    // When two groups share an id, the later one replaces the earlier here, while allGroups and
    // groupsByCategory keep both.
    QHash<QString, AnimationGroup> groupsById;
    // One config per variant, so a group with male and female variants gives two configs; tables()
    // sorts each list by group id.
    std::map<AnimationCategory::Case, QList<AnimationConfig>> configsByCategory;
};

namespace {
// Guards loadedTables() and is held while the catalogue is built, so concurrent first callers wait
// and then share one build.
QMutex tablesLock;

// Parsed clips per animation file: gestures play the same few files again
// and again, and a clip never changes once built. A file that changed on
// disk is read again.
struct ParsedClips
{
    // Size and modification time of the file when it was parsed; -1 marks an entry that was never
    // filled.
    qint64 size = -1;
    QDateTime modified;
    std::vector<std::shared_ptr<const AnimationClip>> clips;
};
QMutex clipsLock;
QHash<QString, ParsedClips> parsedClips;

// Returns the cached clips while the file's size and modification time still match the recorded
// ones; otherwise it parses the file again and records the result.
std::vector<std::shared_ptr<const AnimationClip>> clipsOfFile(const QString &path)
{
    const QFileInfo file(path);
    {
        QMutexLocker locker(&clipsLock);
        const auto found = parsedClips.constFind(path);
        if (found != parsedClips.cend() && found->size == file.size() && found->modified == file.lastModified())
            return found->clips;
    }
    // Parsing runs outside the lock; two threads missing on the same path may both parse it, and
    // the later insert replaces the earlier entry.
    auto clips = GltfLoader(GltfLoader::defaultTimeoutSeconds).loadAnimations(path); // throws GltfLoadError
    QMutexLocker locker(&clipsLock);
    parsedClips.insert(path, ParsedClips{file.size(), file.lastModified(), clips});
    return clips;
}

QList<AnimationGroup> loadAnimationGroups()
{
    Log::write(QStringLiteral("🔄 AnimationManager: Loading animation groups..."));
    // An empty path means the bundle has no catalogue, which leaves every category empty.
    const QString path = ResourceBundle::resource(QStringLiteral("Animations.json"));
    if (path.isEmpty()) {
        Log::write(QStringLiteral("⚠️ AnimationManager: Animations.json not found in bundle"));
        return {};
    }
    Log::write(QStringLiteral("✅ AnimationManager: Found Animations.json at: ") + path);
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw DecodingError(QStringLiteral("The file could not be read: ") + file.errorString());
        QList<AnimationGroup> groups;
        // One group that fails to decode aborts the loop, so the whole catalogue comes back empty
        // rather than partly filled.
        for (const JsonReader &group : JsonReader::parseArray(file.readAll()))
            groups.append(AnimationGroup::fromJson(group));
        return groups;
    } catch (const AppError &error) {
        Log::write(QStringLiteral("⚠️ AnimationManager: Failed to load Animations.json — ") + error.description());
        return {};
    }
}

// Formatting helpers used only for the armature log lines.
QString quaternionText(const glm::quat &q)
{
    return QStringLiteral("(x: %1, y: %2, z: %3, w: %4)").arg(q.x).arg(q.y).arg(q.z).arg(q.w);
}

QString vectorText(const glm::vec3 &v)
{
    return QStringLiteral("(x: %1, y: %2, z: %3)").arg(v.x).arg(v.y).arg(v.z);
}
} // namespace

std::shared_ptr<const AnimationManager::Tables> &AnimationManager::loadedTables()
{
    // Empty until tables() first builds it, and again after reloadCatalogueForTesting; it is read
    // and written only under tablesLock.
    static std::shared_ptr<const Tables> loaded;
    return loaded;
}

std::shared_ptr<const AnimationManager::Tables> AnimationManager::tables()
{
    QMutexLocker locker(&tablesLock);
    // Callers get a shared snapshot; a reload resets only this pointer, so snapshots already
    // handed out stay valid.
    if (loadedTables())
        return loadedTables();
    auto built = std::make_shared<Tables>();
    built->allGroups = loadAnimationGroups();
    for (const AnimationGroup &group : std::as_const(built->allGroups)) {
        // operator[] creates a category's list on first use, so only categories present in the
        // catalogue get entries.
        built->groupsByCategory[group.category].append(group);
        built->groupsById.insert(group.id, group);
        auto &configs = built->configsByCategory[group.category];
        for (const AnimationVariant &variant : group.variants)
            configs.append(makeConfig(group, variant));
    }
    for (auto &[category, configs] : built->configsByCategory) {
        // stable_sort keeps catalogue order among configs with the same group id, so a group's
        // variants stay in their listed order and index picks are repeatable.
        std::stable_sort(configs.begin(), configs.end(),
                         [](const AnimationConfig &a, const AnimationConfig &b) { return a.groupId < b.groupId; });
    }
    // Published only once fully built, still under the lock.
    loadedTables() = std::move(built);
    return loadedTables();
}

void AnimationManager::reloadCatalogueForTesting()
{
    QMutexLocker locker(&tablesLock);
    // The next tables() call rebuilds from the bundle; the clip cache is left as it is.
    loadedTables().reset();
}

AnimationConfig AnimationManager::makeConfig(const AnimationGroup &group, const AnimationVariant &variant)
{
    // A negative raw repeat count becomes infinity, meaning for ever: -1 gives inf, while 3 stays
    // 3. The config lists exactly the variant's own gender.
    return AnimationConfig{group.id, variant.filename,
                           variant.repeatCountRaw < 0 ? std::numeric_limits<float>::infinity() : variant.repeatCountRaw,
                           variant.speedRaw, {variant.gender}};
}

QString AnimationManager::genderFolder(AvatarGender gender)
{
    // Uppercases only the first character of the raw value to make the folder name; an empty raw
    // value stays empty.
    QString raw = gender.rawValue();
    if (!raw.isEmpty())
        raw[0] = raw[0].toUpper();
    return raw;
}

QList<AnimationGroup> AnimationManager::allGroups() const
{
    return tables()->allGroups;
}

QList<AnimationGroup> AnimationManager::animationGroups(AnimationCategory category) const
{
    const auto all = tables();
    const auto found = all->groupsByCategory.find(category);
    // A category absent from the catalogue gives an empty list.
    return found == all->groupsByCategory.end() ? QList<AnimationGroup>() : found->second;
}

// Without a name, it takes the index-th config that suits the gender, else a universal config,
// else one of the opposite gender. With a name, it tries an exact filename for those same three
// genders in turn and then a case-insensitive partial match. The returned gender is the one whose
// folder holds the file.
std::optional<AnimationManager::FoundConfig> AnimationManager::findAnimationConfig(AnimationCategory category,
                                                                                   AvatarGender gender, int index,
                                                                                   const std::optional<QString> &name) const
{
    Log::write(QStringLiteral("🎬 Loading animation: category=%1, gender=%2, index=%3, name=%4")
                   .arg(category.rawValue(), gender.rawValue())
                   .arg(index)
                   .arg(name ? *name : QStringLiteral("nil")));
    const auto all = tables();
    const auto entry = all->configsByCategory.find(category);
    // When a category has no configs, the log lists the categories that do have them, in enum
    // order.
    if (entry == all->configsByCategory.end() || entry->second.isEmpty()) {
        Log::write(QStringLiteral("   ❌ ERROR: No animation configs for category ") + category.rawValue());
        QStringList available;
        for (const auto &[present, configs] : all->configsByCategory)
            available.append(AnimationCategory(present).rawValue());
        Log::write(QStringLiteral("   ℹ️ Available categories: ") + available.join(QStringLiteral(", ")));
        return std::nullopt;
    }
    const QList<AnimationConfig> &configs = entry->second;
    // male falls back to female; every other gender, universal included, falls back to male.
    const AvatarGender opposite = gender == AvatarGender::male ? AvatarGender::female : AvatarGender::male;
    const auto suits = [](const AnimationConfig &config, AvatarGender wanted) {
        return config.availableForGenders.contains(wanted);
    };

    if (!name) {
        const auto pick = [&](AvatarGender wanted) {
            QList<AnimationConfig> candidates;
            std::copy_if(configs.begin(), configs.end(), std::back_inserter(candidates),
                         [&](const AnimationConfig &config) { return suits(config, wanted); });
            return candidates;
        };
        // Each line ends " at index <position> (requested: <index>)".
        const auto choose = [&](const QList<AnimationConfig> &candidates, AvatarGender result,
                                const QString &line) -> FoundConfig {
            // Negative indexes count as 0 and larger ones wrap around: with 5 candidates, index 7
            // gives position 2 and index -3 gives 0.
            const int position = int(std::max(index, 0) % candidates.size());
            Log::write(line + QStringLiteral(" at index %1 (requested: %2)").arg(position).arg(index));
            return FoundConfig{candidates[position], result};
        };
        // Each tier is tried only when the one before it has no candidate, so an index never spans
        // tiers.
        if (const auto direct = pick(gender); !direct.isEmpty())
            return choose(direct, gender, QStringLiteral("   ✅ Found direct match for gender ") + gender.rawValue());
        if (const auto universal = pick(AvatarGender::universal); !universal.isEmpty())
            return choose(universal, AvatarGender::universal,
                          QStringLiteral("   ♻️ Using universal animation for ") + category.rawValue());
        if (const auto fallback = pick(opposite); !fallback.isEmpty())
            return choose(fallback, opposite,
                          QStringLiteral("   ⚠️ Using fallback animation for ") + opposite.rawValue());
        Log::write(QStringLiteral("   ❌ No animation available for any gender in category ") + category.rawValue());
        return std::nullopt;
    }

    const QString &wanted = *name;
    const auto exact = [&](AvatarGender forGender) -> const AnimationConfig * {
        const auto found = std::find_if(configs.begin(), configs.end(), [&](const AnimationConfig &config) {
            return config.filename == wanted && suits(config, forGender);
        });
        return found == configs.end() ? nullptr : &*found;
    };
    // Exact filename matching is case-sensitive and follows the same gender order as the index
    // path.
    if (const auto *config = exact(gender)) {
        Log::write(QStringLiteral("   ✅ Found animation by name '%1' for gender %2").arg(wanted, gender.rawValue()));
        return FoundConfig{*config, gender};
    }
    if (const auto *config = exact(AvatarGender::universal)) {
        Log::write(QStringLiteral("   ✅ Found universal animation by name '%1'").arg(wanted));
        return FoundConfig{*config, AvatarGender::universal};
    }
    if (const auto *config = exact(opposite)) {
        Log::write(
            QStringLiteral("   ⚠️ Found fallback animation by name '%1' for gender %2").arg(wanted, opposite.rawValue()));
        return FoundConfig{*config, opposite};
    }
    const QString lowered = wanted.toLower();
    // Matches in either direction and ignores case: the name "Wave" finds "wave_hand", and the
    // name "happy_dance_v2" finds "happy_dance".
    const auto partlyNamed = [&](const AnimationConfig &config) {
        const QString filename = config.filename.toLower();
        // An empty text is found in nothing here.
        return (!lowered.isEmpty() && filename.contains(lowered)) || (!filename.isEmpty() && lowered.contains(filename));
    };
    // The avatar's own variant when one matches (a universal avatar must not
    // get another gender's file), else the first match, looked up in the
    // folder of a gender it is made for.
    auto partial = std::find_if(configs.begin(), configs.end(),
                                [&](const AnimationConfig &config) { return partlyNamed(config) && suits(config, gender); });
    // Second pass: any partial match, whatever gender it suits.
    if (partial == configs.end())
        partial = std::find_if(configs.begin(), configs.end(), partlyNamed);
    if (partial != configs.end()) {
        Log::write(QStringLiteral("   ⚠️ Found animation by partial name match '%1' for name '%2'")
                       .arg(partial->filename, wanted));
        // The result prefers the avatar's own gender, then universal, then the config's first
        // listed gender; opposite is used only when that list is empty.
        AvatarGender result = partial->availableForGenders.value(0, opposite);
        if (suits(*partial, gender))
            result = gender;
        else if (suits(*partial, AvatarGender::universal))
            result = AvatarGender::universal;
        return FoundConfig{*partial, result};
    }
    Log::write(QStringLiteral("   ❌ Animation with name '%1' not found in category %2").arg(wanted, category.rawValue()));
    return std::nullopt;
}

QList<AnimationConfig> AnimationManager::animationConfigs(AnimationCategory category, AvatarGender gender) const
{
    QList<AnimationConfig> configs;
    for (const AnimationGroup &group : animationGroups(category)) {
        // Unlike findAnimationConfig, this never falls back to the opposite gender: each group
        // gives its exact or universal variant, or nothing.
        if (const auto variant = group.variant(gender))
            configs.append(makeConfig(group, *variant));
    }
    return configs;
}

QList<AnimationGroup> AnimationManager::groupsWithTag(AnimationCategory category, const QString &tag,
                                                      AvatarGender gender) const
{
    QList<AnimationGroup> groups;
    for (const AnimationGroup &group : animationGroups(category)) {
        // A group counts only when it carries the tag and has a variant for the gender or a
        // universal one.
        if (group.hasTag(tag) && group.variant(gender))
            groups.append(group);
    }
    return groups;
}

std::optional<AnimationGroup> AnimationManager::randomGroupWithTag(AnimationCategory category, const QString &tag,
                                                                   AvatarGender gender) const
{
    const QList<AnimationGroup> groups = groupsWithTag(category, tag, gender);
    if (groups.isEmpty())
        return std::nullopt;
    return groups[StageRandom::index(groups.size())];
}

std::optional<AnimationConfig> AnimationManager::configForGroup(const QString &groupId, AnimationCategory category,
                                                                AvatarGender gender) const
{
    const auto all = tables();
    const auto found = all->groupsById.constFind(groupId);
    // An unknown id gives nothing, and so does a group from another category, even when the id
    // exists.
    if (found == all->groupsById.cend() || found->category != category)
        return std::nullopt;
    const auto variant = found->variant(gender);
    if (!variant)
        return std::nullopt;
    return makeConfig(*found, *variant);
}

std::optional<AnimationManager::Resource> AnimationManager::resolveAnimationResource(const QString &filename,
                                                                                     AnimationCategory category,
                                                                                     AvatarGender gender,
                                                                                     const QStringList &extensions) const
{
    // Files live under Resources/Animations/<Gender>/<Category>; for a gender whose raw value is
    // "female" and the Dance category, that is Resources/Animations/Female/Dance.
    const QString folder = QStringLiteral("Resources/Animations/") + genderFolder(gender) + QLatin1Char('/')
                           + category.rawValue();
    Log::write(QStringLiteral("   🔎 Resolving resource in: %1/ for filename: %2").arg(folder, filename));
    // Extensions are tried in the given order, and the first file found wins.
    for (const QString &extension : extensions) {
        const QString path = ResourceBundle::path(filename, extension, folder);
        if (!path.isEmpty()) {
            Log::write(QStringLiteral("   ✅ Found animation resource: %1.%2").arg(filename, extension));
            return Resource{path, extension};
        }
    }
    Log::write(QStringLiteral("   ❌ Resource not found with extensions: ") + extensions.join(QStringLiteral(", ")));
    return std::nullopt;
}

std::shared_ptr<Scene> AnimationManager::loadAnimation(const std::shared_ptr<Scene> &scene, AnimationCategory category,
                                                       AvatarGender gender, int index,
                                                       const std::optional<QString> &name,
                                                       std::optional<float> repeatCount) const
{
    // Every failure along the way is logged and returns null instead of throwing; only
    // GltfLoadError is caught.
    const auto found = findAnimationConfig(category, gender, index, name);
    if (!found) {
        Log::write(QStringLiteral("   ❌ Failed to resolve animation config"));
        return nullptr;
    }
    // Uses the gender findAnimationConfig resolved, so a fallback config is looked for in that
    // gender's folder, not the avatar's.
    const auto resource =
        resolveAnimationResource(found->config.filename, category, found->gender, animationExtensions());
    if (!resource)
        return nullptr;

    Log::write(QStringLiteral("   📦 Loading GLB animation through the glTF loader: ") + resource->path);
    std::vector<std::shared_ptr<const AnimationClip>> clips;
    try {
        // Repeated loads of an unchanged file reuse the cached clips.
        clips = clipsOfFile(resource->path);
    } catch (const GltfLoadError &error) {
        Log::write(QStringLiteral("   ❌ glTF loader error: ") + error.description());
        Log::write(QStringLiteral("   ❌ Failed to load GLB asset"));
        return nullptr;
    }

    const auto count = clips.size();
    Log::write(QStringLiteral("   ✅ GLB asset loaded. Animations in asset: %1").arg(count));
    Log::write(QStringLiteral("   ✅ GLB asset loaded."));
    Log::write(QStringLiteral("   📦 Animations in asset: %1").arg(count));
    for (std::size_t k = 0; k < count; ++k) {
        const auto &clip = clips[k];
        Log::write(QStringLiteral("      [%1] Animation name: %2")
                       .arg(k)
                       .arg(clip->name.isEmpty() ? QStringLiteral("unnamed") : clip->name));
        Log::write(QStringLiteral("           Channels: %1").arg(clip->channelCount()));
        Log::write(QStringLiteral("           Samplers: %1").arg(clip->samplerCount()));
    }
    Log::write(QStringLiteral("   🎞 Found %1 animations in the scene source").arg(count));

    // A null scene is treated like a scene without an Armature.
    const auto armature = scene ? scene->rootNode()->childNamed(QStringLiteral("Armature")) : nullptr;
    if (!armature) {
        Log::write(QStringLiteral("   ❌ Character Armature not found in target scene"));
        return nullptr;
    }
    Log::write(QStringLiteral("Armature rotation: ") + quaternionText(armature->orientation()));
    Log::write(QStringLiteral("Armature scale: ") + vectorText(armature->scale()));
    // A file without clips still returns the scene, unchanged.
    if (count == 0)
        return scene;

    // Without a repeat count, the players get the largest finite double as their repeat count.
    const double repeat = repeatCount ? double(*repeatCount) : std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < count; ++i) {
        const auto &clip = clips[i];
        Log::write(QStringLiteral("      [SCN] [%1] name: %2, duration: %3")
                       .arg(i)
                       .arg(clip->name, decimalText(clip->duration())));
        QString key;
        // The player key is the requested name for a single clip, else the clip's own name, else
        // the filename, numbered when the file holds several clips: three unnamed clips of "wave"
        // get "wave_0", "wave_1" and "wave_2".
        if (name && !name->isEmpty() && count == 1)
            key = *name;
        else if (!clip->name.isEmpty())
            key = clip->name;
        else if (count <= 1)
            key = found->config.filename;
        else
            key = found->config.filename + QStringLiteral("_%1").arg(i);

        // Each clip gets a player of its own, and all of them start at once on the same armature.
        const auto player = AnimationPlayer::make(clip);
        player->setUsesSceneTimeBase(false);
        player->setRemovedOnCompletion(false);
        player->setRepeatCount(repeat);
        armature->addAnimationPlayer(player, key);
        player->play();
        Log::write(QStringLiteral("      ▶️ Added and started '%1' (speed %2x, repeatCount %3)")
                       .arg(key, decimalText(player->speed()), decimalText(player->repeatCount())));
    }
    Log::write(QStringLiteral("Players attached to Armature:"));
    for (const QString &key : armature->animationKeys())
        Log::write(QStringLiteral("  • ") + key);
    Log::write(QStringLiteral("✅ All animations applied to Armature"));
    // Returns the same scene it was given, now with the players attached.
    return scene;
}
