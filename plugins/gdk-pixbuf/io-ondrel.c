/* plugins/gdk-pixbuf/io-ondrel.c: the gdk-pixbuf loader of .let images, a thin client of
 * libondrel, so that GTK programs and gdk-pixbuf-thumbnailer open them. The bytes are gathered
 * as they come; at the end the header gives the size, the caller's size function may ask for a
 * smaller picture, and the smallest reduced-size decode that still covers it is made (the
 * caller scales the rest of the way). */
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND
#include <gmodule.h>
#include <ondrel/ondrel.h>

typedef struct {
  GdkPixbufModuleSizeFunc size_func;
  GdkPixbufModulePreparedFunc prepared_func;
  GdkPixbufModuleUpdatedFunc updated_func;
  gpointer user_data;
  GByteArray* data;
} LetContext;

static gpointer begin_load(GdkPixbufModuleSizeFunc size_func,
                           GdkPixbufModulePreparedFunc prepared_func,
                           GdkPixbufModuleUpdatedFunc updated_func, gpointer user_data,
                           GError** error) {
  LetContext* context = g_new0(LetContext, 1);
  (void)error;
  context->size_func = size_func;
  context->prepared_func = prepared_func;
  context->updated_func = updated_func;
  context->user_data = user_data;
  context->data = g_byte_array_new();
  return context;
}

static gboolean load_increment(gpointer data, const guchar* buf, guint size, GError** error) {
  LetContext* context = data;
  (void)error;
  g_byte_array_append(context->data, buf, size);
  return TRUE;
}

static void set_error(GError** error, int status) {
  int code = GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
  if (status == ONDREL_ERR_OUT_OF_MEMORY || status == ONDREL_ERR_TOO_LARGE)
    code = GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
  else if (status == ONDREL_ERR_NOT_LET)
    code = GDK_PIXBUF_ERROR_UNKNOWN_TYPE;
  g_set_error(error, GDK_PIXBUF_ERROR, code, "Cannot read the .let image: %s",
              ondrel_status_text(status));
}

static gboolean decode(LetContext* context, GError** error) {
  const uint8_t* bytes = context->data->data;
  const size_t size = context->data->len;
  ondrel_info info;
  int status = ondrel_get_info(bytes, size, &info);
  if (status != ONDREL_OK) {
    set_error(error, status);
    return FALSE;
  }
  int width = info.width, height = info.height;
  if (context->size_func) {
    context->size_func(&width, &height, context->user_data);
    /* The caller wants to know the size only. */
    if (width == 0 || height == 0) return TRUE;
  }
  ondrel_decode_options options;
  ondrel_decode_options_init(&options);
  options.layout = ONDREL_LAYOUT_RGB;
  options.scale_denom = ondrel_scale_for_size(info.width, info.height, width, height);
  status = ondrel_get_output_info(bytes, size, &options, &info);
  if (status != ONDREL_OK) {
    set_error(error, status);
    return FALSE;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, info.width, info.height);
  if (pixbuf == NULL) {
    set_error(error, ONDREL_ERR_OUT_OF_MEMORY);
    return FALSE;
  }
  status = ondrel_decode_into(bytes, size, &options, gdk_pixbuf_get_pixels(pixbuf),
                              (size_t)gdk_pixbuf_get_rowstride(pixbuf),
                              gdk_pixbuf_get_byte_length(pixbuf), NULL);
  if (status != ONDREL_OK) {
    g_object_unref(pixbuf);
    set_error(error, status);
    return FALSE;
  }
  if (context->prepared_func) context->prepared_func(pixbuf, NULL, context->user_data);
  if (context->updated_func)
    context->updated_func(pixbuf, 0, 0, info.width, info.height, context->user_data);
  g_object_unref(pixbuf);
  return TRUE;
}

static gboolean stop_load(gpointer data, GError** error) {
  LetContext* context = data;
  const gboolean ok = decode(context, error);
  g_byte_array_unref(context->data);
  g_free(context);
  return ok;
}

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
  module->begin_load = begin_load;
  module->stop_load = stop_load;
  module->load_increment = load_increment;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) {
  /* "LE", then the colour mode: 0 (grey; 'z' asks for a zero byte) or 1 (colour). */
  static GdkPixbufModulePattern signature[] = {
      {"LE ", "  z", 80}, {"LE\001", NULL, 80}, {NULL, NULL, 0}};
  static gchar* mime_types[] = {"image/x-ondrel-let", "application/x-ondrel-let", NULL};
  static gchar* extensions[] = {"let", NULL};
  info->name = "ondrel";
  info->signature = signature;
  info->description = "Wavelet Image Document";
  info->mime_types = mime_types;
  info->extensions = extensions;
  info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
  info->license = "other";
}
