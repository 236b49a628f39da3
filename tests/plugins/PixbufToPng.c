/* tests/plugins/PixbufToPng.c: pixbuf_to_png IN OUT.png [WIDTH HEIGHT]: a GTK program's way of
 * reading an image, through whatever gdk-pixbuf loader takes the file (for .let files, Ondrel's,
 * found through the loader cache; this program does not link Ondrel), at its own size or scaled
 * to fit WIDTH x HEIGHT, saved as PNG. */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    fprintf(stderr, "usage: pixbuf_to_png IN OUT.png [WIDTH HEIGHT]\n");
    return 2;
  }
  GError* error = NULL;
  GdkPixbuf* pixbuf =
      argc == 5 ? gdk_pixbuf_new_from_file_at_size(argv[1], atoi(argv[3]), atoi(argv[4]), &error)
                : gdk_pixbuf_new_from_file(argv[1], &error);
  if (pixbuf == NULL) {
    fprintf(stderr, "pixbuf_to_png: %s\n", error ? error->message : "cannot read");
    return 1;
  }
  if (!gdk_pixbuf_save(pixbuf, argv[2], "png", &error, NULL)) {
    fprintf(stderr, "pixbuf_to_png: %s\n", error->message);
    return 1;
  }
  g_object_unref(pixbuf);
  return 0;
}
