#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace DataObjects
{
class AttributesContainer;
}

namespace RTE
{
class I_AttributesSink;
}

namespace SetApi
{
class AttributeWriter;
class I_Set;

//! Whether the set is a stream set that was repaired after its recording was cut short;
//! false for an empty pointer and every other set type.
WEXBASE_EXPORT bool IsRepairedStreamSet(std::shared_ptr<I_Set> set);

//! Adds one attribute stream to an existing stream set and returns its opened writer (see
//! `Private::appendAttributeStream`, stamped with the current time). RTE::VerificationFailed
//! "No set in stream format given." for an empty pointer or another set type.
WEXBASE_EXPORT std::unique_ptr<AttributeWriter> AppendAttributesToStreamSet(I_Set* set, int frame);
} // namespace SetApi

namespace SetApi::Private
{
//! Adds one attribute stream to the stream set in `folder` and returns its opened writer;
//! the caller writes the attributes of each image through it and closes it.
//!
//! The stream is named "AppendedAttributes_<yyyyMMdd_hhmmss of `now`>_<frame or global>";
//! when a stream of that name is listed or its file exists (two appends within one
//! second), "_2", "_3", ... is added, so an existing stream is never truncated. A negative
//! `frame` makes attributes of each image as a whole, else of that frame position. The
//! entry is added to the index, which is saved back to its file with its version
//! unchanged. When opening the stream, adding the entry or saving the index fails, the
//! new stream file is removed again and the error passes through.
WEXBASE_EXPORT std::unique_ptr<AttributeWriter> appendAttributeStream(const QString& folder, int frame,
                                                                      const QDateTime& now);

//! Copies every attribute of the container into the sink, in the container's order,
//! leaving out the set layer's bookkeeping attributes. Names are Latin-1, as everywhere
//! in data objects.
WEXBASE_EXPORT void storeAttributesContainerIntoAttributeSink(const DataObjects::AttributesContainer& attributes,
                                                              RTE::I_AttributesSink& sink);
} // namespace SetApi::Private
