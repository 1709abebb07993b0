#pragma once
// Fills an EXIF block from a photo's metadata, read through the image
// library without decoding pixels, and extracts the embedded preview image
// turned upright.
#include <FreeImagePlus.h>

#include <string>

#include "media/ExifBlock.h"

class AlbumItem;

// Reads the metadata of the file at path into block (which the caller has
// cleared). When preview is given and the file embeds a preview image, it is
// loaded into preview and turned upright. True when the file has metadata in
// the main EXIF directory, the EXIF sub-directory or the GPS directory; false
// for a file the image library cannot read.
bool ReadExifBlock(const std::string& path, ExifBlock& block, fipImage* preview);

// The item form: reads the item's source file into its EXIF block, its EXIF
// preview image and the preview's size. The caller empties the block and
// holds the item's lock.
bool ReadExifBlock(AlbumItem& item);
