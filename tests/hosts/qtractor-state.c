/* A plug-in state as Qtractor keeps it in a session, to and from the XML text
   it holds, for the Qtractor host test.

   Qtractor stores a CLAP plug-in's state as base64 of Qt's qCompress: a 4-byte
   big-endian length, then a zlib stream. Vesperine's state is the framework's
   binary XML: "VC2!", a 4-byte little-endian length, then the text and a 0.

     qtractor-state encode < state.xml > state.bin   (then base64)
     qtractor-state decode < state.bin > state.xml   (after base64 -d)

   Exits 1 on input it cannot read. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

static unsigned char* read_all (FILE* in, size_t* size)
{
    size_t capacity = 1 << 16, used = 0;
    unsigned char* data = malloc (capacity);

    for (size_t n; data != NULL && (n = fread (data + used, 1, capacity - used, in)) > 0;)
    {
        used += n;

        if (used == capacity)
            data = realloc (data, capacity *= 2);
    }

    *size = used;
    return data;
}

static int encode (const unsigned char* text, size_t size)
{
    const size_t binarySize = 8 + size + 1;
    unsigned char* binary = malloc (binarySize);
    uLongf packedSize = compressBound (binarySize);
    unsigned char* packed = malloc (packedSize);

    if (binary == NULL || packed == NULL)
        return 1;

    memcpy (binary, "VC2!", 4);
    const uint32_t length = (uint32_t) size + 1;
    for (int i = 0; i < 4; ++i)
        binary[4 + i] = (unsigned char) (length >> (8 * i));
    memcpy (binary + 8, text, size);
    binary[8 + size] = 0;

    if (compress2 (packed, &packedSize, binary, binarySize, Z_BEST_COMPRESSION) != Z_OK)
        return 1;

    const unsigned char header[4] = { (unsigned char) (binarySize >> 24), (unsigned char) (binarySize >> 16),
                                      (unsigned char) (binarySize >> 8), (unsigned char) binarySize };
    fwrite (header, 1, 4, stdout);
    fwrite (packed, 1, packedSize, stdout);
    return 0;
}

static int decode (const unsigned char* data, size_t size)
{
    if (size < 4)
        return 1;

    uLongf binarySize = ((uLongf) data[0] << 24) | ((uLongf) data[1] << 16) | ((uLongf) data[2] << 8) | data[3];
    unsigned char* binary = malloc (binarySize + 1);

    if (binary == NULL || uncompress (binary, &binarySize, data + 4, size - 4) != Z_OK || binarySize < 8
        || memcmp (binary, "VC2!", 4) != 0)
        return 1;

    binary[binarySize] = 0;
    fputs ((const char*) binary + 8, stdout);
    return 0;
}

int main (int argc, char** argv)
{
    size_t size = 0;
    unsigned char* data = read_all (stdin, &size);

    if (argc != 2 || data == NULL)
        return 1;

    if (strcmp (argv[1], "encode") == 0)
        return encode (data, size);

    if (strcmp (argv[1], "decode") == 0)
        return decode (data, size);

    return 1;
}
