// The one translation unit that compiles stb_image and stb_image_write. File access goes
// through our own code (ImageIo.cpp), so stb's stdio paths are left out; its failure
// reason is thread-local, so loads on several threads do not mix their messages.
#define STBI_NO_STDIO
#define STBI_WRITE_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_GIF
// Checked again, per picture, by the pixel-count limit in ImageIo.cpp.
#define STBI_MAX_DIMENSIONS 65536
// Every allocation zeroed: a JPEG that uses a Huffman table it never defined makes stb read
// the table from its uninitialised decoder state (and index past its arrays); zeroed, such a
// table decodes every code as symbol 0.
#define STBI_MALLOC(size) calloc(1, size)
#define STBI_REALLOC(pointer, size) realloc(pointer, size)
#define STBI_FREE(pointer) free(pointer)
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION

#include <cstdlib>

// Third-party code: its warnings are not ours to fix.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image.h>
#include <stb_image_write.h>
#pragma GCC diagnostic pop
