#pragma once

// Private to the set layer's buffer-file writer: the attribute block written from the
// attributes and frame scales of data objects.
