"""Frames of a buffer: images and vector fields with their components, scales and attributes."""

from collections import namedtuple

import numpy as np

# Vector values of two and three components, as scribe takes them and
# VectorFrame.as_masked_array gives them.
vec2c = np.dtype([("u", np.float32), ("v", np.float32)])
vec3c = np.dtype([("u", np.float32), ("v", np.float32), ("w", np.float32)])

#: The spacing of the vector grid in pixels.
Grid = namedtuple("Grid", ["x", "y", "z"])


class Frame:
    """What image and vector frames share: `components` (a Components mapping), `scales`
    (FrameScales) and `attributes` (a dict). The frame's size is that of its main component:
    len(frame) is the depth (z slices), `shape` is (height, width)."""

    type_id = "Frame"
    main_component = None

    def __init__(self, components, scales, attributes):
        self.components = components
        self.scales = scales
        self.attributes = attributes

    def _main(self):
        planes = self.components.get(self.main_component)
        if not planes:
            raise ValueError("%s without planes in its component %r" % (self.type_id, self.main_component))
        return planes

    def __len__(self):
        return len(self._main())

    @property
    def shape(self):
        return tuple(self._main()[0].shape)

    def _stack(self, name, dtype=None):
        planes = self.components[name]
        values = np.stack([np.asarray(p, dtype=dtype) for p in planes])
        return values[0] if len(planes) == 1 else values

    def _invalid(self):
        """Where the mask marks values invalid, or numpy's no-mask marker without a mask."""
        if "MASK" not in self.components:
            return np.ma.nomask
        return self._stack("MASK") == 0

    def __repr__(self):
        return "%s(depth %d, shape %r, components %s)" % (
            self.type_id, len(self), self.shape, list(self.components))


class ImageFrame(Frame):
    """A frame of scalar pixels in the component "PIXEL"."""

    type_id = "ImageFrame"
    main_component = "PIXEL"

    def as_masked_array(self):
        """The pixels as a masked array: 2-D for one z slice, (depth, height, width) otherwise."""
        return np.ma.masked_array(self._stack("PIXEL"), mask=self._invalid())


class VectorFrame(Frame):
    """A vector field: per choice c the components "Uc", "Vc" and, with three components,
    "Wc"; `grid` is the grid spacing, `choices` the number of candidate vectors per point."""

    type_id = "VectorFrame"
    main_component = "U0"

    def __init__(self, components, scales, attributes, grid, choices):
        super().__init__(components, scales, attributes)
        self.grid = grid
        self.choices = choices

    @property
    def is_3c(self):
        return "W0" in self.components

    def as_masked_array(self, choice=0):
        """The vectors of one choice as a masked vec2c or vec3c array (2-D for one z slice)."""
        axes = "uvw" if self.is_3c else "uv"
        first = self._stack("U%d" % choice, np.float32)
        values = np.empty(first.shape, dtype=vec3c if self.is_3c else vec2c)
        for axis in axes:
            values[axis] = self._stack("%s%d" % (axis.upper(), choice), np.float32)
        invalid = self._invalid()
        if invalid is not np.ma.nomask:
            invalid = np.repeat(invalid[..., np.newaxis], len(axes), axis=-1).view(
                [(axis, bool) for axis in axes]).reshape(invalid.shape)
        return np.ma.masked_array(values, mask=invalid)
