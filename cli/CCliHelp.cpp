// cli/CCliHelp.cpp: the help texts. They promise what the tool does (defaults, limits, exit
// codes), so a change of behaviour changes them here too.
#include "cli/CCliHelp.h"

// Picks the text by exact, case-sensitive comparison with each command name in turn. Any other
// string, including "" and "compare-formats", falls through to the tool's general text at the end.
// Each text is a raw string with the TXT delimiter, so quotes, parentheses and backslashes in it
// need no escaping.
std::string CCliHelp::Text(const std::string& strCommand) {
  // The ranges here are the ones CCodecOptions::Set enforces: block a power of two from 4 to 2048,
  // keep above 0 up to 100, bits 1 to 8, steps 1 to 255. The subband count matches Check's
  // Log2(block) + 1, so 64 gives 6 + 1 = 7. N bits give 2^N - 1 steps, so 6 bits give 63.
  if (strCommand == "compress")
    return R"TXT(Usage: ondrel-cli compress IN... [-o OUT] [options]

Compresses images into .let files: BMP (24-bit colour or 8-bit greyscale), PNG, JPEG,
TIFF, WebP and PBM/PGM/PPM, recognised by their content. Greyscale sources give greyscale
.let files; transparency is composited over white (with a warning: .let files keep none);
the orientation of a JPEG or TIFF is applied. Each .let file is byte for byte what the
desktop program's Save As writes for the same image and settings. For each file the
PSNR of the reconstruction against the input (or "none"), the .let size and the file
ratio (.let size / size of the image as a bitmap) are printed.

Output:
  -o, --output OUT   the .let file for one input, or the folder for several (made when
                     missing); without -o each output goes beside its input as NAME.let
  --recon OUT.bmp    also write the reconstruction, the image a decoder of the .let
                     file produces (one input only); OUT.png writes it as PNG
  -f, --force        replace existing outputs (otherwise such a file fails with exit 3
                     and is left as it was); a FIFO or device (/dev/null) is written
                     into, never replaced; an output that is an input is refused
  --json             one JSON object per file instead of the text lines, with the
                     SSIM and MS-SSIM of the reconstruction (see 'compare')
  -j, --jobs N       files compressed at once (default: the number of cores)
  --max-pixels N     read images of up to N pixels (default 256000000); larger ones are
                     refused from their header, before any work

Settings (defaults are the program's defaults):
  --sample MODE      chroma subsampling: h1v1, h2v1 or h2v2 (default h2v2); greyscale
                     images always take h1v1
  --block N          block size, a power of two from 4 to 2048 (default 64)
  --wavelet NAME     std-haar, nonstd-haar, daub4, daub6 or daub8 (default daub4)
  --schema NAME      entropy coding schema: one-step, by-subband or by-subband-space
                     (default one-step)
  --keep K0[,K1,K2]  percent of each channel's coefficients kept, above 0 up to 100
                     (100 keeps everything; default 4,1,1). One value sets channel 0
                     (grey or luminance) only; the colour channels keep their defaults.
                     The desktop program offers steps of 0.1.
  --bits-gray N      1 to 8 bits (2^N - 1 steps) for every subband of channel 0
  --bits-color N     the same for channels 1 and 2 (default 6 bits, 63 steps, for both)
  --steps-gray S0,S1,...   steps per subband of channel 0, 1 to 255 each: one value for
                     every subband, or one per subband (block size 64 has 7 subbands,
                     log2 of the block size plus one)
  --steps-color S0,S1,...  the same for channels 1 and 2
                     A row takes either --bits-* or --steps-*, not both.

Targets (at most one):
  --target-size BYTES  the best file not larger than BYTES (the whole .let file)
  --target-psnr DB     the smallest file whose reconstruction reaches DB
                     Without --optimize only the keep percentages move (the colour
                     channels keep their ratio to channel 0), and the file is exactly
                     what these settings give for the keep found. A target that cannot
                     be met fails the file with exit 2, naming the nearest reachable
                     size or PSNR, and writes nothing.
  --optimize         choose the settings per image (sample mode, block size and wavelet
                     searched, steps per subband set, schema by-subband-space; those
                     given above stay as given) and
                     use quantizer ranges through zero and a cost-weighed choice of
                     symbols; any decoder of .let files reads the result. With a target
                     it meets the target; without one it keeps the size the settings
                     would give and raises the PSNR. The chosen settings are reported
                     (text and --json) and stored in the file (see 'info').
  -h, --help         this help

Example:
  ondrel-cli compress photo.bmp --wavelet daub6 --keep 10,3,3 --recon photo-recon.bmp
  ondrel-cli compress photo.bmp --target-size 50000 --optimize --json
)TXT";
  // Only the decompress options differ from compress here; -o, -f, --json, -j and --max-pixels are
  // worded alike, so a change to their shared handling belongs in both texts.
  if (strCommand == "decompress")
    return R"TXT(Usage: ondrel-cli decompress IN.let... [-o OUT] [options]

Decodes .let files into bitmaps (24-bit colour or 8-bit greyscale), or PNG files.

  -o, --output OUT   the image for one input (PNG when OUT ends in .png, else a bitmap),
                     or the folder for several (made when missing); without -o each
                     output goes beside its input as NAME.bmp
  -f, --force        replace existing outputs (otherwise such a file fails with exit 3
                     and is left as it was); a FIFO or device is written into
  --scale 1/N        a picture of 1/N of the size (N 2, 4, 8, 16 or 32; width and height
                     rounded up), made from the file's low subbands alone: much faster than
                     decoding all of it
  --json             one JSON object per file instead of the text lines
  -j, --jobs N       files decoded at once (default: the number of cores)
  --max-pixels N     decode .let files of up to N pixels (default 256000000)
  -h, --help         this help
)TXT";
  // --check is the flag that CCodecOptions::SetCheck records. Its exit code 2 is the input-failure
  // code listed in the general text.
  if (strCommand == "info")
    return R"TXT(Usage: ondrel-cli info IN.let... [--json] [--check]

Prints the header fields of .let files (colour mode, size, sample mode, block size,
wavelet, entropy schema, stream length), the sizes derived from them (header, file,
planes and blocks, ratio), the precisions and the coefficient range tables.

  --check            also check everything a reader can: the header's fields and
                     ranges, the stream's length against the header and the file, every
                     zlib stream (ending exactly where its size says, Adler-32 included)
                     and every symbol it holds; a file that fails exits with 2
  --json             one JSON object per file instead of the text
  -h, --help         this help
)TXT";
  // Names the constants of the luma measures (window, sigma, K1, K2, scale weights) as fixed
  // numbers, so a change to the measuring code changes them here too.
  if (strCommand == "compare")
    return R"TXT(Usage: ondrel-cli compare A B [--json]

Prints how close two images of the same size are (any kind compress reads):
  PSNR       the program's measure, as 'psnr' prints it ("none" when the pixel arrays
             are identical or of different sizes)
  luma PSNR  the PSNR of the luma planes: the grey values, or 0.299 R + 0.587 G +
             0.114 B unrounded, without row padding ("none" when identical)
  SSIM       the structural similarity of the luma planes: Gaussian window 11 x 11,
             sigma 1.5, K1 0.01, K2 0.03, mean over the windows inside the image
             (1 for identical images)
  MS-SSIM    the same over 5 scales of 2 x 2 means (fewer for images under 176
             pixels a side), weights 0.0448, 0.2856, 0.3001, 0.2363, 0.1333
The luma measures are "none" when the images differ in size or are neither 24-bit
colour nor 8-bit greyscale.

  --json             one JSON object instead of the text
  -h, --help         this help
)TXT";
  // psnr accepts only --max-pixels besides -h; the three-decimal format promised here is the one
  // the report prints.
  if (strCommand == "psnr")
    return R"TXT(Usage: ondrel-cli psnr A B

Prints the PSNR of two images (any kind compress reads) in dB with three decimals, by the program's measure (over
the whole pixel arrays, row padding included), or "none" when the pixel arrays are
identical or of different sizes.

  --max-pixels N     read images of up to N pixels (default 256000000)
  -h, --help         this help
)TXT";
  // The general text, returned for an empty or unrecognised command. Its exit codes 0 to 3 are the
  // values CCliApp::Run returns.
  return R"TXT(Usage: ondrel-cli COMMAND [options] FILE...

Ondrel's wavelet image codec on the command line.

Commands:
  compress IN... [-o OUT]         compress images (BMP, PNG, JPEG, TIFF, WebP, PNM) into
                                  .let files
  decompress IN.let... [-o OUT]   decode .let files into bitmaps or PNG files
  info IN.let...                  show the header, sizes and range tables of .let files
  psnr A B                        PSNR between two images
  compare A B                     PSNR, luma PSNR, SSIM and MS-SSIM between two images
  compare-formats IN --size BYTES the image as JPEG, WebP and JPEG 2000 at the size of
                                  a .let file, each measured beside it (or --like F.let)

  -h, --help                      this help; 'ondrel-cli COMMAND --help' for a command
  --version                       the version

Several inputs run on parallel workers (-j N); each file succeeds or fails on its own, and
errors on standard error name the file and the reason. Outputs are written where nobody
sees them and put in place at the end (a .let and its reconstruction together), so a
failed or killed run leaves no partial file. Damaged files are refused, never compressed;
images over 256000000 pixels are refused from their header (--max-pixels raises that).

Each file is itself compressed and decoded on every core, or on its share of the cores
when several files run at once; the environment variable ONDREL_THREADS=N sets how many
(the files and their pixels come out the same either way). ONDREL_SIMD=sse2 or avx2 chooses
the vector instructions, by default the widest the processor has (the same either way too).

Exit status: 0 when every file succeeded, 1 for a usage error, 2 when an input could not
be read, decoded or compressed, 3 when an output could not be written (2 when both
happened).
)TXT";
}
