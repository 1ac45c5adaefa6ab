#pragma once

// Private to the set layer's buffer-file writer: the mask sections and the typed-scalar
// sections written from the masks and scalar fields of data objects.
