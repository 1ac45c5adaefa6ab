/*
 * Supplies a frame that meets the two-component vector interface while storing no vector data:
 * reads give zero and writes are dropped, and only the three grid sizes are kept. A companion
 * object makes that frame obtainable through the shared frame factory for as long as the object
 * lives. Its constructor asks the factory for a vector frame first and adds its own creator only
 * if none came back. Its destructor undoes exactly what the constructor did.
 */
#pragma once

// A stand-in two-component vector frame for tests of code that only needs the vector
// frame interface. It is registered for "FT_VECTOR_2C" only while no real vector frame is.

#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameFactory.h"
#include "Core/Buffer/FrameVectorInterface.h"

#include <memory>

namespace TestSupport
{
class FakeVectorFrame : public BufferApi::C_Frame, public BufferApi::I_FrameVector2C
{
public:
    FakeVectorFrame(unsigned sizeX, unsigned sizeY, unsigned sizeZ, BufferApi::E_DataType type)
        : C_Frame(sizeX, sizeY, sizeZ)
    {
        AddComponent("U0", type, {});
    }
    // I_Frame and I_FrameVector are named here because they are virtual bases, which the most
    // derived class has to construct itself. Only C_Frame receives the other frame; the grid sizes
    // are copied by hand.
    FakeVectorFrame(const FakeVectorFrame& other)
        : I_Frame(), I_FrameVector(), C_Frame(other), I_FrameVector2C(), m_grid{other.m_grid[0], other.m_grid[1], other.m_grid[2]}
    {
    }

    // The flag is ignored, so CopyFrame(false) also runs the copy constructor. The caller receives
    // a new object and has to delete it.
    I_Frame* CopyFrame(bool) override { return new FakeVectorFrame(*this); }
    BufferApi::E_DataType GetDataType() const override { return GetComponentType(0); }
    void SetZero() override {}
    void SetConstantValue(double) override {}
    std::string GetFrameType() const override { return FT_VECTOR_2C; }
    using C_Frame::GetComponent;
    using C_Frame::GetComponentIndex;

    void AddVectorComponent(const std::string&, BufferApi::E_DataType) override {}
    void DeleteVectorComponent(const std::string&) override {}
    bool Exists(int, int, int) const override { return false; }
    int GetActiveChoice(int, int, int) override { return 0; }
    unsigned GetChoices() const override { return 1; }
    // Declaring this overload and the next one would hide the C_Frame overloads of the same names,
    // hence the using-declarations above.
    int GetComponentIndex(const std::string&, int) const override { return -1; }
    BufferApi::I_Component* GetComponent(const std::string&, int) const override { return nullptr; }
    unsigned GetVectorGridX() const override { return m_grid[0]; }
    unsigned GetVectorGridY() const override { return m_grid[1]; }
    unsigned GetVectorGridZ() const override { return m_grid[2]; }
    bool IsVectorEnabled(int, int, int) override { return false; }
    void SetActiveChoice(int, int, int, int) override {}
    void SetVectorEnabled(int, int, int, bool) override {}
    void SetVectorGridX(unsigned grid) override { m_grid[0] = grid; }
    void SetVectorGridY(unsigned grid) override { m_grid[1] = grid; }
    void SetVectorGridZ(unsigned grid) override { m_grid[2] = grid; }
    void GetVector(unsigned, unsigned, unsigned, double& u, double& v, unsigned) const override { u = v = 0; }
    void SetVector(unsigned, unsigned, unsigned, double, double, unsigned) override {}

private:
    unsigned m_grid[3] = {1, 1, 1};
};

//! Registers the stand-in for the lifetime of the object unless a vector frame creator exists.
class FakeVectorFrameRegistration
{
public:
    FakeVectorFrameRegistration()
    {
        auto* factory = BufferApi::C_FrameFactory::GetInstance();
        const BufferApi::C_FrameVectorParam probe(1, 1, 1, {}, BufferApi::DT_FLOAT, 1);
        // A null result is taken to mean that no creator is known. If a frame does come back, it
        // is only the probe's by-product and is deleted at the end of the constructor.
        std::unique_ptr<BufferApi::I_Frame> existing(factory->CreateFrame(BufferApi::I_FrameVector2C::FT_VECTOR_2C, probe));
        if (!existing)
            m_registered = factory->Register(BufferApi::I_FrameVector2C::FT_VECTOR_2C, &create);
    }
    ~FakeVectorFrameRegistration()
    {
        // An object that found a creator already in place keeps m_registered false and must leave
        // that entry alone.
        if (m_registered)
            BufferApi::C_FrameFactory::GetInstance()->Unregister(BufferApi::I_FrameVector2C::FT_VECTOR_2C);
    }

private:
    static BufferApi::I_Frame* create(const BufferApi::C_FrameBaseParam& param)
    {
        // The data type is held by the derived parameter class only. The reference cast throws
        // std::bad_cast if a caller passes another kind of parameter.
        const auto& vector = dynamic_cast<const BufferApi::C_FrameVectorParam&>(param);
        return new FakeVectorFrame(param.sizeX, param.sizeY, param.sizeZ, vector.dataType);
    }

    bool m_registered = false;
};
} // namespace TestSupport
