#include "GltfLoader.h"

#include "Scene.h"
#include "private/GltfFormatError.h"
#include "private/GltfImageDecoder.h"
#include "private/GltfSceneBuilder.h"

#include "platform/Log.h"

#include <QFileInfo>
#include <QStringList>

#include <tiny_gltf.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace {
// What the worker hands back. The waiting call and the worker share it; a
// result that arrives after the wait gave up is dropped with it.
struct Handover
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false; // the wait gave up
    std::optional<GltfLoader::Asset> asset;
    std::exception_ptr error;
};

// Required extensions this loader reads: lights, and vertex data stored as
// integers (the accessor reader converts every component type).
bool isReadExtension(const std::string &name)
{
    return name == "KHR_lights_punctual" || name == "KHR_mesh_quantization";
}

// The extensions the file requires that this loader does not read, as a
// log line can show them; empty when there are none.
QString unreadExtensions(const tinygltf::Model &model)
{
    QStringList names;
    for (const std::string &name : model.extensionsRequired) {
        if (isReadExtension(name))
            continue;
        QString shown = QString::fromStdString(name.substr(0, 80));
        // Extension names are printable ASCII; anything else is not shown.
        shown.removeIf([](QChar c) { return c.unicode() <= 0x20 || c.unicode() >= 0x7f; });
        names.append(shown.isEmpty() ? QStringLiteral("(unnamed)") : shown);
    }
    names.removeDuplicates();
    return names.join(QStringLiteral(", "));
}

GltfLoader::Asset loadNow(const QString &path, bool withScene)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw GltfLoadError(GltfLoadError::Kind::unreadable, QStringLiteral("%1 does not exist").arg(path));
    if (info.isDir())
        throw GltfLoadError(GltfLoadError::Kind::unreadable, QStringLiteral("%1 is a folder").arg(path));

    std::ifstream file(path.toStdString(), std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof())
        throw GltfLoadError(GltfLoadError::Kind::unreadable, QStringLiteral("%1 could not be read").arg(path));

    if (bytes.size() > std::numeric_limits<unsigned>::max())
        throw GltfLoadError(GltfLoadError::Kind::invalid, QStringLiteral("%1 is larger than glTF allows").arg(path));

    tinygltf::TinyGLTF parser;
    parser.SetImageLoader(&GltfImageDecoder::keepEncoded, nullptr);
    tinygltf::Model model;
    std::string error;
    std::string warning;
    const std::string baseDir = info.absolutePath().toStdString();
    const bool binary = bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, "glTF");
    bool parsed = false;
    try {
        parsed = binary
            ? parser.LoadBinaryFromMemory(&model, &error, &warning, bytes.data(), unsigned(bytes.size()), baseDir)
            : parser.LoadASCIIFromString(&model, &error, &warning, reinterpret_cast<const char *>(bytes.data()),
                                         unsigned(bytes.size()), baseDir);
    } catch (const std::exception &thrown) {
        // tinygltf throws, rather than fails, on some content it cannot
        // take (a buffer of no bytes).
        error = std::string("unreadable content (") + thrown.what() + ")";
    }
    // tinygltf lists the required extensions before it reads any buffer, so
    // a file it could not read still names what it needs: that, and not the
    // buffer an unread extension left unreadable, is the reason to give.
    if (const QString unread = unreadExtensions(model); !unread.isEmpty())
        throw GltfLoadError(GltfLoadError::Kind::unsupported,
                            QStringLiteral("%1 requires %2").arg(info.fileName(), unread));
    if (!parsed) {
        const QString detail = QString::fromStdString(error).trimmed();
        throw GltfLoadError(GltfLoadError::Kind::invalid,
                            QStringLiteral("%1: %2").arg(info.fileName(), detail.isEmpty() ? "unreadable" : detail));
    }

    GltfSceneBuilder builder(model);
    GltfLoader::Asset asset;
    try {
        asset = builder.build(withScene);
    } catch (const GltfFormatError &formatError) {
        throw GltfLoadError(GltfLoadError::Kind::invalid,
                            QStringLiteral("%1: %2").arg(info.fileName(), QString::fromUtf8(formatError.what())));
    }
    for (const QString &line : builder.warnings())
        Log::write(QStringLiteral("⚠️ GltfLoader: %1: %2").arg(info.fileName(), line));
    return asset;
}
} // namespace

GltfLoader::GltfLoader(double timeoutSeconds)
    : m_timeout(timeoutSeconds)
{
}

GltfLoader::Asset GltfLoader::load(const QString &path) const
{
    return loadWithin(path, true);
}

std::shared_ptr<Scene> GltfLoader::loadScene(const QString &path) const
{
    Asset asset = loadWithin(path, true);
    if (!asset.scene)
        throw GltfLoadError(GltfLoadError::Kind::noScene, QFileInfo(path).fileName());
    return asset.scene;
}

std::vector<std::shared_ptr<const AnimationClip>> GltfLoader::loadAnimations(const QString &path) const
{
    return loadWithin(path, false).animations;
}

GltfLoader::Asset GltfLoader::loadWithin(const QString &path, bool withScene) const
{
    auto handover = std::make_shared<Handover>();
    std::thread([handover, path, withScene] {
        std::optional<Asset> asset;
        std::exception_ptr error;
        try {
            asset = loadNow(path, withScene);
        } catch (...) {
            error = std::current_exception();
        }
        std::unique_lock lock(handover->mutex);
        if (handover->abandoned) {
            lock.unlock();
            Log::write(QStringLiteral("⚠️ GltfLoader: %1 finished after its wait had ended; dropped")
                           .arg(QFileInfo(path).fileName()));
            return;
        }
        handover->asset = std::move(asset);
        handover->error = error;
        handover->finished = true;
        handover->done.notify_all();
    }).detach();

    std::unique_lock lock(handover->mutex);
    const auto limit = std::chrono::duration<double>(m_timeout);
    if (!handover->done.wait_for(lock, limit, [&] { return handover->finished; })) {
        handover->abandoned = true;
        throw GltfLoadError(GltfLoadError::Kind::timedOut,
                            QStringLiteral("%1 did not load within %2 s").arg(QFileInfo(path).fileName()).arg(m_timeout));
    }
    if (handover->error)
        std::rethrow_exception(handover->error);
    return std::move(*handover->asset);
}
