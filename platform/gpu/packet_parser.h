// The console GPU's packet format as this system accepts it: every command
// code with the number of words it takes. Polygons, lines and rectangles
// become triangles of the frame's vertex list, image commands go to VRAM,
// environment words change CurrentDrawEnv.
#pragma once
#include <cstdint>

// packet points at a tag word (bits 24-31: number of command words) with the
// command words behind it; wordCount is the number of words, the tag
// included, that may be read from packet. A command that claims more words
// than there are reads the missing ones as 0, so a short or lying packet
// never makes the parser read past its buffer.
//
// Returns the number of command words the command took, or 0 after logging
// "Unhandled zero length" for a code outside the table.
uint32_t ParsePrimitive(const uint32_t* packet, uint32_t wordCount);

// The family handlers; each gets the command words (words[0] holds the code
// word), at least 12 of them readable, and returns the words it took.
uint32_t ParsePolyF(const uint32_t* words);
uint32_t ParsePolyG(const uint32_t* words);
uint32_t ParseLineF(const uint32_t* words);
uint32_t ParseLineG(const uint32_t* words);
uint32_t ParseTileSprite(const uint32_t* words);
