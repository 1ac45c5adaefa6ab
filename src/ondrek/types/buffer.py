"""A buffer: the frames of an IM7 or VC7 file and the buffer's attributes."""


class Buffer:
    """`frames`: a list of ImageFrame or VectorFrame objects; `attributes`: a dict from
    name to value (text, numpy array, Scale)."""

    def __init__(self, frames, attributes):
        self.frames = frames
        self.attributes = attributes

    def __len__(self):
        return len(self.frames)

    def __getitem__(self, index):
        return self.frames[index]

    def __iter__(self):
        return iter(self.frames)

    def __repr__(self):
        return "Buffer(%d frames, %d attributes)" % (len(self.frames), len(self.attributes))
