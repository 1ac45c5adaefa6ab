"""Linear scales of frames and components: physical value = stored value * factor + offset."""


class Scale:
    """One linear scale with its unit and description."""

    __slots__ = ("factor", "offset", "unit", "description")

    def __init__(self, factor=1.0, offset=0.0, unit="", description=""):
        self.factor = float(factor)
        self.offset = float(offset)
        self.unit = str(unit)
        self.description = str(description)

    def __eq__(self, other):
        if not isinstance(other, Scale):
            return NotImplemented
        return (self.factor, self.offset, self.unit, self.description) == (
            other.factor, other.offset, other.unit, other.description)

    def __repr__(self):
        return "Scale(%r, %r, %r, %r)" % (self.factor, self.offset, self.unit, self.description)


class FrameScales:
    """The X, Y, Z and intensity scales of a frame."""

    __slots__ = ("x", "y", "z", "i")

    def __init__(self, x=None, y=None, z=None, i=None):
        self.x = x if x is not None else Scale()
        self.y = y if y is not None else Scale()
        self.z = z if z is not None else Scale()
        self.i = i if i is not None else Scale()

    def __eq__(self, other):
        if not isinstance(other, FrameScales):
            return NotImplemented
        return (self.x, self.y, self.z, self.i) == (other.x, other.y, other.z, other.i)

    def __repr__(self):
        return "FrameScales(x=%r, y=%r, z=%r, i=%r)" % (self.x, self.y, self.z, self.i)
