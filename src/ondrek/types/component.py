"""Components of a frame: per z slice one 2-D array of one value type, with a scale."""

from ondrek.types.scale import Scale


class Component(list):
    """The planes of one component, one 2-D numpy array per z slice, and its scale."""

    def __init__(self, planes=(), scale=None):
        super().__init__(planes)
        self.scale = scale if scale is not None else Scale()

    def __eq__(self, other):
        if not isinstance(other, Component):
            return NotImplemented
        return (self.scale == other.scale and len(self) == len(other)
                and all(a.dtype == b.dtype and a.shape == b.shape and (a == b).all() for a, b in zip(self, other)))

    def __ne__(self, other):
        result = self.__eq__(other)
        return result if result is NotImplemented else not result

    __hash__ = None

    def __repr__(self):
        return "Component(%d planes, %r)" % (len(self), self.scale)


class Components(dict):
    """The components of a frame by name, in the frame's order ("PIXEL", "MASK", "U0", "TS:...")."""
