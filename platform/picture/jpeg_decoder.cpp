#include "picture/jpeg_decoder.h"

#include <csetjmp>
#include <cstdio>   // jpeglib.h needs FILE and size_t declared first
#include <cstring>
#include <limits>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// libjpeg's error manager, extended with the place to jump back to and the
// message code of the fatal error.  `pub` must come first: libjpeg only knows
// the jpeg_error_mgr part and we cast back from it.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int code;
};

// Fatal error: remember the code and jump back into the wrapper function.
// This must never return to libjpeg, and must never throw.
extern "C" void OnFatalError(j_common_ptr cinfo)
{
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    manager->code = cinfo->err->msg_code;
    if (manager->code == kJpegOk) {
        // Code 0 is "no message"; keep the status distinguishable from success.
        manager->code = -1;
    }
    std::longjmp(manager->jump, 1);
}

// Warnings and trace messages are ignored.
extern "C" void OnMessage(j_common_ptr, int) {}

// Prepares cinfo (zeroed) with our error manager.  Must run before
// jpeg_create_decompress and jpeg_mem_src, which can already fail.
void InstallErrorManager(jpeg_decompress_struct* cinfo, ErrorManager* manager)
{
    std::memset(cinfo, 0, sizeof *cinfo);
    std::memset(manager, 0, sizeof *manager);
    cinfo->err = jpeg_std_error(&manager->pub);
    manager->pub.error_exit = OnFatalError;
    manager->pub.emit_message = OnMessage;
    manager->code = kJpegOk;
}

bool SizeFits(std::size_t size)
{
    return size <= std::numeric_limits<unsigned long>::max();
}

// Creates the decompressor over the bytes and reads the header; a picture
// too large to decode is a fatal error like any other.  Runs under the
// caller's setjmp and holds no object with a destructor.
void StartReading(j_decompress_ptr cinfo, const unsigned char* data, std::size_t size)
{
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(cinfo, TRUE);
    if (static_cast<unsigned long long>(cinfo->image_width) * cinfo->image_height > kJpegMostPixels)
        ERREXIT(cinfo, JERR_IMAGE_TOO_BIG);
}

}  // namespace

// Note on setjmp: every object that lives across the setjmp below is created
// before it (so longjmp skips no destructor), and the error branch reads only
// `cinfo` and `manager`, whose addresses libjpeg holds, so they live in memory.

int JpegReadHeader(const unsigned char* data, std::size_t size, JpegHeader* header)
{
    *header = JpegHeader{};
    if (!SizeFits(size)) {
        return JERR_INPUT_EMPTY;  // cannot happen on 64-bit Linux
    }

    jpeg_decompress_struct cinfo;
    ErrorManager manager;
    InstallErrorManager(&cinfo, &manager);
    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&cinfo);
        *header = JpegHeader{};
        return manager.code;
    }

    StartReading(&cinfo, data, size);

    header->width = static_cast<int>(cinfo.image_width);
    header->height = static_cast<int>(cinfo.image_height);
    header->grayscale = cinfo.num_components == 1 || cinfo.jpeg_color_space == JCS_GRAYSCALE;
    header->multipleScans = jpeg_has_multiple_scans(&cinfo) != FALSE;

    jpeg_destroy_decompress(&cinfo);
    return kJpegOk;
}

int JpegDecode(const unsigned char* data, std::size_t size, JpegOutput output,
               JpegPicture* picture)
{
    *picture = JpegPicture{};
    if (!SizeFits(size)) {
        return JERR_INPUT_EMPTY;  // cannot happen on 64-bit Linux
    }

    jpeg_decompress_struct cinfo;
    ErrorManager manager;
    InstallErrorManager(&cinfo, &manager);
    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&cinfo);
        *picture = JpegPicture{};
        return manager.code;
    }

    StartReading(&cinfo, data, size);

    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    cinfo.dct_method = JDCT_FLOAT;
    cinfo.do_block_smoothing = TRUE;
    switch (output) {
    case JpegOutput::Grey236:
        cinfo.out_color_space = JCS_GRAYSCALE;
        break;
    case JpegOutput::Colour236:
    case JpegOutput::Rgb24:
        cinfo.out_color_space = JCS_RGB;
        break;
    }
    if (output == JpegOutput::Rgb24) {
        cinfo.quantize_colors = FALSE;
    } else {
        cinfo.quantize_colors = TRUE;
        cinfo.two_pass_quantize = FALSE;
        cinfo.desired_number_of_colors = kJpegPaletteColors;
    }

    jpeg_start_decompress(&cinfo);

    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    const int bytesPerPixel = cinfo.output_components;  // 1 when quantised
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;
    try {
        picture->pixels.resize(rowBytes * static_cast<std::size_t>(height));
        if (cinfo.quantize_colors) {
            picture->colormap.resize(static_cast<std::size_t>(cinfo.actual_number_of_colors));
        }
    } catch (const std::bad_alloc&) {
        jpeg_destroy_decompress(&cinfo);
        *picture = JpegPicture{};
        return JERR_OUT_OF_MEMORY;
    }

    if (cinfo.quantize_colors) {
        const bool grey = cinfo.out_color_components == 1;
        for (int i = 0; i < cinfo.actual_number_of_colors; ++i) {
            auto& entry = picture->colormap[static_cast<std::size_t>(i)];
            for (int c = 0; c < 3; ++c) {
                entry[static_cast<std::size_t>(c)] = cinfo.colormap[grey ? 0 : c][i];
            }
        }
    }

    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = picture->pixels.data() + rowBytes * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }

    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);

    picture->width = width;
    picture->height = height;
    picture->bytesPerPixel = bytesPerPixel;
    return kJpegOk;
}
