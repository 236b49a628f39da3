/* ondrel/ondrel.h: libondrel, the C interface for reading and writing .let images.
 *
 * Every call that can fail returns an ondrel_status (ondrel/ondrel_status.h): 0 is success,
 * ondrel_status_text() gives the words of any other value. Memory the library hands out is
 * freed with ondrel_free. Damaged or hostile data is refused with a status; it never crashes,
 * hangs or makes the library allocate more than the image it announces (and a caller who wants
 * less sets max_pixels). Calls may run on several threads at once on different data.
 *
 * Pixels are 8 bits a sample, rows top-down; grey images have one sample a pixel, colour ones
 * three, in the order R, G, B.
 *
 * Structures with an ..._init function must be set up with it before their fields are changed:
 * fields added by later versions take the room of the reserved ones, with defaults that keep
 * today's behaviour. */
#ifndef ONDREL_H
#define ONDREL_H

#include <stddef.h>
#include <stdint.h>

#include "ondrel/ondrel_status.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Reading ---------------------------------------------------------------------------- */

/* A .let file's image: width and height in pixels, channels 1 (grey) or 3 (colour). */
typedef struct {
  int width, height, channels;
} ondrel_info;

/* The bytes ondrel_get_info needs: the fixed part of a .let header. */
#define ONDREL_HEADER_SIZE 15

/* The library's version, "MAJOR.MINOR.PATCH". */
ONDREL_API const char* ondrel_version(void);

/* The image a .let file holds, from its first ONDREL_HEADER_SIZE bytes; what follows them is
 * neither read nor checked (ondrel_decode checks all of it). ONDREL_ERR_TRUNCATED for fewer
 * bytes, ONDREL_ERR_NOT_LET when they do not start as a .let file, ONDREL_ERR_BAD_HEADER for a
 * field outside the format. */
ONDREL_API int ondrel_get_info(const uint8_t* data, size_t size, ondrel_info* info);

/* Decodes a whole .let file held in memory (size bytes at data) into a new pixel array, rows
 * packed, which the caller frees with ondrel_free. scale_denom 1 gives the full image; 2, 4, 8,
 * 16 or 32 a smaller picture of ceil(width / scale_denom) x ceil(height / scale_denom) pixels,
 * made from the file's low subbands alone (much faster than decoding all and shrinking).
 * *info receives the size and channels of the pixels returned. On failure *pixels is NULL. */
ONDREL_API int ondrel_decode(const uint8_t* data, size_t size, int scale_denom,
                             uint8_t** pixels, ondrel_info* info);

/* The largest scale_denom (1 to 32) whose picture of a width x height image is still at least
 * min_width x min_height (each clamped to the image): what a viewer that shows the image at that
 * size, or a thumbnailer, asks ondrel_decode for. 1 for sizes of 0 or less. */
ONDREL_API int ondrel_scale_for_size(int width, int height, int min_width, int min_height);

/* Frees what the library allocated; NULL is ignored. */
ONDREL_API void ondrel_free(void* p);

/* Told the share of the work done, 0.0 to 1.0, on the calling thread; returning 0 stops the
 * work, which then ends with ONDREL_ERR_CANCELLED. */
typedef int (*ondrel_progress_fn)(void* user, double done);

/* How decoded pixels are laid out. */
typedef enum {
  ONDREL_LAYOUT_AS_FILE = 0, /* 1 sample (grey) or 3 (R, G, B), as the file holds */
  ONDREL_LAYOUT_RGB = 1,     /* 3 samples; grey images repeat their sample */
  ONDREL_LAYOUT_RGBA = 2     /* 4 samples, alpha 255 */
} ondrel_layout;

typedef struct {
  int scale_denom;       /* 1 (default), 2, 4, 8, 16 or 32, as for ondrel_decode */
  int layout;            /* an ondrel_layout; ONDREL_LAYOUT_AS_FILE by default */
  uint64_t max_pixels;   /* refuse (ONDREL_ERR_TOO_LARGE) files whose full image has more
                            pixels than this; 0 (default): no limit but the format's */
  ondrel_progress_fn progress; /* NULL (default): none. Asked throughout the decode (while the
                                  stream is read, between bands of rows), so that an answer of
                                  0 stops it part-way */
  void* progress_user;
  uint64_t reserved[8];
} ondrel_decode_options;

/* Sets every field to its default. */
ONDREL_API void ondrel_decode_options_init(ondrel_decode_options* options);

/* The size and channels (of the layout) that ondrel_decode_into writes for these options, from
 * the header alone, so that a caller can size its buffer first. Statuses as ondrel_get_info,
 * and ONDREL_ERR_INVALID_ARGUMENT for options out of range, ONDREL_ERR_TOO_LARGE above
 * max_pixels. options may be NULL (the defaults). */
ONDREL_API int ondrel_get_output_info(const uint8_t* data, size_t size,
                                      const ondrel_decode_options* options, ondrel_info* info);

/* Decodes into the caller's buffer: row y starts at pixels + y * stride, buffer_size bytes in
 * all. ONDREL_ERR_BUFFER_TOO_SMALL (nothing written) when the stride is shorter than a row of
 * the layout or the buffer cannot hold every row. options may be NULL (the defaults). On
 * failure the buffer's contents are undefined; *info (may be NULL) receives what
 * ondrel_get_output_info gives. */
ONDREL_API int ondrel_decode_into(const uint8_t* data, size_t size,
                                  const ondrel_decode_options* options, uint8_t* pixels,
                                  size_t stride, size_t buffer_size, ondrel_info* info);

/* ---- Writing ---------------------------------------------------------------------------- */

/* Leave a setting to the program's defaults. */
#define ONDREL_DEFAULT (-1)

typedef enum { ONDREL_SAMPLE_H1V1 = 0, ONDREL_SAMPLE_H2V1 = 1, ONDREL_SAMPLE_H2V2 = 2 } ondrel_sample;
typedef enum {
  ONDREL_WAVELET_STD_HAAR = 0,
  ONDREL_WAVELET_NONSTD_HAAR = 1,
  ONDREL_WAVELET_DAUB4 = 2,
  ONDREL_WAVELET_DAUB6 = 3,
  ONDREL_WAVELET_DAUB8 = 4
} ondrel_wavelet;
typedef enum {
  ONDREL_SCHEMA_ONE_STEP = 0,
  ONDREL_SCHEMA_BY_SUBBAND = 1,
  ONDREL_SCHEMA_BY_SUBBAND_SPACE = 2
} ondrel_schema;

/* The most subbands a block has (blocks up to 4096 samples a side). */
#define ONDREL_MAX_SUBBANDS 13

/* What to make of an image. With everything at its default the file is byte for byte what
 * `ondrel-cli compress` and the desktop program write with their default settings. A setting
 * given is kept as given by the searches of target_size, target_psnr and optimize. */
typedef struct {
  int sample_mode;    /* an ondrel_sample (chroma subsampling; grey images ignore it) */
  int block_size;     /* a power of two from 4 to 2048 */
  int wavelet;        /* an ondrel_wavelet */
  int schema;         /* an ondrel_schema (how the coded symbols are cut into streams) */
  /* Percent of each channel's coefficients kept, above 0 and up to 100; 0: the default. */
  float keep[3];
  /* Bits (1 to 8) of every subband: [0] grey or luminance, [1] colour; 0: the default. */
  int bits[2];
  /* Quantizer steps (1 to 255) of one subband of a row, overriding bits; 0: not given. */
  uint8_t steps[2][ONDREL_MAX_SUBBANDS];
  double target_size; /* the best file of at most this many bytes (whole file); 0: none */
  double target_psnr; /* the smallest file reaching this PSNR in dB; 0: none */
  int optimize;       /* non-zero: choose the settings not given per image */
  ondrel_progress_fn progress; /* NULL (default): none */
  void* progress_user;
  uint64_t reserved[16];
} ondrel_encode_options;

/* Sets every field to its default. */
ONDREL_API void ondrel_encode_options_init(ondrel_encode_options* options);

/* What an encoding found besides the file. */
typedef struct {
  double psnr;    /* of the reconstruction against the input, in dB as ondrel-cli reports it
                     (over rows padded to 4 bytes); -1 when they are equal */
  double nearest; /* after ONDREL_ERR_UNREACHABLE: the nearest reachable size or PSNR */
  uint64_t reserved[8];
} ondrel_encode_report;

/* Compresses width x height pixels of channels 1 (grey) or 3 (R, G, B) samples, row y at
 * pixels + y * stride, into a new .let file of *out_size bytes at *out (freed with
 * ondrel_free). Width and height run from 1 to 65535. options and report may be NULL.
 * ONDREL_ERR_UNREACHABLE when no file meets the target (report->nearest says what can be
 * reached), ONDREL_ERR_CANCELLED when the progress function asked to stop. On failure *out is
 * NULL and *out_size 0. */
ONDREL_API int ondrel_encode(const uint8_t* pixels, int width, int height, int channels,
                             size_t stride, const ondrel_encode_options* options, uint8_t** out,
                             size_t* out_size, ondrel_encode_report* report);

#ifdef __cplusplus
}
#endif

#endif /* ONDREL_H */
