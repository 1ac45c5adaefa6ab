#pragma once

// The set layer's reader of IM7 and VC7 buffer files into data objects.
