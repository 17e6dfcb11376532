/*
 * Lets tinygltf finish parsing without decoding any pixels, then decodes the needed images into
 * RGBA afterwards, several at once. keepEncoded copies the raw file bytes into the tinygltf image
 * and zeroes its size and bits. decode later reads those bytes back from the model and shares the
 * wanted indices among up to four threads through one atomic counter. It returns one Decoded per
 * image, left empty for images that were skipped or failed to decode.
 */
#include "GltfImageDecoder.h"

#include <tiny_gltf.h>

#include <stb_image.h>

#include <algorithm>
#include <atomic>
#include <thread>

// Returning true tells tinygltf the image loaded, so parsing goes on; a negative size copies
// nothing.
bool GltfImageDecoder::keepEncoded(tinygltf::Image *image, int, std::string *, std::string *, int, int,
                                   const unsigned char *bytes, int size, void *)
{
    image->image.assign(bytes, bytes + std::max(size, 0));
    image->width = 0;
    image->height = 0;
    image->component = 0;
    image->bits = 0; // marks the bytes as still encoded
    return true;
}

std::vector<GltfImageDecoder::Decoded> GltfImageDecoder::decode(const tinygltf::Model &model,
                                                                const std::vector<bool> &wanted,
                                                                QStringList &warnings)
{
    // Each job writes only its own slot of decoded and errors, so the threads need no lock. Errors
    // are gathered after the joins in image order, which keeps the warning list the same from run
    // to run.
    std::vector<Decoded> decoded(model.images.size());
    std::vector<std::size_t> jobs;
    for (std::size_t i = 0; i < model.images.size() && i < wanted.size(); ++i) {
        if (wanted[i])
            jobs.push_back(i);
    }
    std::vector<QString> errors(model.images.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // next++ hands each job index to exactly one thread, and a thread stops once the counter
        // passes the end of jobs.
        for (std::size_t job = next++; job < jobs.size(); job = next++) {
            const std::size_t i = jobs[job];
            const std::vector<unsigned char> &bytes = model.images[i].image;
            int width = 0;
            int height = 0;
            int channels = 0;
            // Asking for 4 channels makes stb expand grey or RGB images to RGBA, so the copy below
            // is width x height x 4 bytes whatever channels reports.
            stbi_uc *pixels = bytes.empty() ? nullptr
                                            : stbi_load_from_memory(bytes.data(), int(bytes.size()), &width,
                                                                    &height, &channels, 4);
            if (!pixels || width <= 0 || height <= 0) {
                errors[i] = QStringLiteral("image %1 (%2) does not decode")
                                .arg(i)
                                .arg(QString::fromStdString(model.images[i].name));
                if (pixels)
                    stbi_image_free(pixels);
                continue;
            }
            const std::size_t size = std::size_t(width) * std::size_t(height) * 4;
            decoded[i] = {width, height, std::make_shared<const std::vector<std::uint8_t>>(pixels, pixels + size)};
            stbi_image_free(pixels);
        }
    };
    // hardware_concurrency may return 0, hence the max with 1. For example, 10 jobs on 8 cores
    // give 4 threads: the caller plus 3 helpers. With 0 jobs there are no helpers and work()
    // returns at once.
    const std::size_t threads =
        std::min<std::size_t>(jobs.size(), std::max(1u, std::min(4u, std::thread::hardware_concurrency())));
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread &helper : helpers)
        helper.join();
    for (const QString &error : errors) {
        if (!error.isEmpty())
            warnings << error;
    }
    return decoded;
}
