/* ondrel/ondrel_status.h: the one status vocabulary of Ondrel's codec and of libondrel. Every
 * operation that can fail returns one of these; ondrel_status_text() gives its words. The values
 * are part of the library's stable interface: new codes are appended, none is renumbered. */
#ifndef ONDREL_STATUS_H
#define ONDREL_STATUS_H

/* What the library exports; everything else in it stays hidden. */
#ifndef ONDREL_API
#if defined(__GNUC__)
#define ONDREL_API __attribute__((visibility("default")))
#else
#define ONDREL_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum ondrel_status {
  ONDREL_OK = 0,
  ONDREL_ERR_INVALID_ARGUMENT = 1, /* a caller's argument is out of its range */
  ONDREL_ERR_OUT_OF_MEMORY = 2,
  ONDREL_ERR_NOT_LET = 3,          /* the data does not start as a .let file does */
  ONDREL_ERR_BAD_HEADER = 4,       /* a header field is outside what the format allows */
  ONDREL_ERR_TRUNCATED = 5,        /* the data ends before what its header announces */
  ONDREL_ERR_DAMAGED = 6,          /* a stream does not decode, or fails its checksum */
  ONDREL_ERR_TRAILING_DATA = 7,    /* bytes follow the end of the file's last stream */
  ONDREL_ERR_TOO_LARGE = 8,        /* the image exceeds a size or pixel limit */
  ONDREL_ERR_UNSUPPORTED = 9,      /* a kind of image or option this build cannot handle */
  ONDREL_ERR_READ = 10,            /* a file could not be read */
  ONDREL_ERR_WRITE = 11,           /* a file could not be written */
  ONDREL_ERR_CANCELLED = 12,       /* the caller's progress callback asked to stop */
  ONDREL_ERR_UNREACHABLE = 13,     /* no file meets the requested target */
  ONDREL_ERR_BUFFER_TOO_SMALL = 14 /* the caller's output buffer cannot hold the result */
} ondrel_status;

/* The words for a status, in English; never NULL (an unknown value has words too). */
ONDREL_API const char* ondrel_status_text(int status);

#ifdef __cplusplus
}
#endif

#endif /* ONDREL_STATUS_H */
