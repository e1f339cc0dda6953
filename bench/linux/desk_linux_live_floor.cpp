// The floor for a live window frame on a Linux desktop: capture, encoding and recognition called
// directly, with nothing around them: the window's frame on screen read through X shared memory,
// encoded to JPEG at quality 65 by libjpeg-turbo, and recognised by Tesseract (English).
//
//   desk_linux_live_floor WINDOW
//
// Makes one frame for every line read on standard input and answers it with one line,
// {"us":…,"chars":…}: how long the frame took and how many characters were recognised.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <leptonica/allheaders.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <tesseract/baseapi.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s WINDOW\n", argv[0]);
    return 2;
  }
  xcb_window_t window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 10));
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  // The root's child holding the window: its frame.
  for (;;) {
    auto* t = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!t) return 1;
    const bool top = t->parent == t->root;
    const xcb_window_t parent = t->parent;
    std::free(t);
    if (top) break;
    window = parent;
  }
  tesseract::TessBaseAPI api;
  if (api.Init(nullptr, "eng") != 0) return 1;
  int segment = -1;
  void* memory = nullptr;
  xcb_shm_seg_t seg = xcb_generate_id(c);
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto start = std::chrono::steady_clock::now();
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!g) return 1;
    const int w = g->width + 2 * g->border_width, h = g->height + 2 * g->border_width, x = g->x, y = g->y;
    std::free(g);
    if (!memory) {
      segment = shmget(IPC_PRIVATE, static_cast<std::size_t>(screen->width_in_pixels) * screen->height_in_pixels * 4,
                       IPC_CREAT | 0600);
      memory = shmat(segment, nullptr, 0);
      xcb_shm_attach(c, seg, static_cast<std::uint32_t>(segment), 0);
    }
    auto* image = xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, screen->root, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                          static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                          seg, 0),
        nullptr);
    if (!image) return 1;
    std::free(image);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 65, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
      JSAMPROW row = static_cast<unsigned char*>(memory) + static_cast<std::size_t>(cinfo.next_scanline) * w * 4;
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    PIX* pix = pixReadMem(out, outSize);
    api.SetImage(pix);
    std::unique_ptr<char[]> text(api.GetUTF8Text());
    api.Clear();
    pixDestroy(&pix);
    std::free(out);
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    std::printf("{\"us\":%.1f,\"chars\":%zu}\n", us, text ? std::strlen(text.get()) : 0);
    std::fflush(stdout);
  }
  return 0;
}
