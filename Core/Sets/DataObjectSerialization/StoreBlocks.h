#pragma once

// Private to the set layer's buffer-file writer: the blocks it writes, each packed and
// framed by the container layer, with their failures reported as the writer's error
// data.
