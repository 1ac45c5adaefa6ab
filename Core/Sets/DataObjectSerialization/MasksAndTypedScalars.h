#pragma once

// Private to the set layer's buffer-file reader.
