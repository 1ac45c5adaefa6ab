#pragma once

#include "Core/Buffer/FrameVectorInterface.h"

#include <memory>
#include <string>
#include <vector>

namespace BufferApi
{
class C_Component;
template <typename T>
class C_Plane;

//! What the two- and three-component vector frames share: per-choice U and V components,
//! the active choice and the enabled flag of every grid point, and the grid spacing.
//! Components of the vector data are found by their exact per-choice names ("U0", "V1"),
//! so optional components whose names merely begin with U, V or W never join them.
class WEXBASE_EXPORT C_FrameVector : public C_Frame, public virtual I_FrameVector
{
public:
    //! Zero vectors, every point disabled with active choice 0; grid spacing 1, 1, 1.
    //! With `uninitializedValues` the planes of the vector, active-choice and enabled
    //! components hold no initial values, for callers that overwrite every value.
    //! Throws RTE::Exception for 0 choices or when a component cannot be made.
    C_FrameVector(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ, E_DataType type, unsigned int choices,
                  bool uninitializedValues = false);
    C_FrameVector(const C_FrameVector& other);
    C_FrameVector& operator=(const C_FrameVector& other);
    ~C_FrameVector() override;

    //! Takes choice count and grid spacing and re-finds the vector components.
    void CopyMembers(const C_FrameVector& other);
    //! Plane z of "ACTIVE_CHOICE" (int) and of "ENABLED" (unsigned char); null when missing.
    C_Plane<int>* GetComponentPlaneActiveChoice(int z) const;
    C_Plane<unsigned char>* GetComponentPlaneEnabled(int z) const;

    using C_Frame::GetComponent;
    using C_Frame::GetComponentIndex;

    // I_FrameVector
    void AddVectorComponent(const std::string& name, E_DataType type) override;
    void DeleteVectorComponent(const std::string& pattern) override;
    bool Exists(int x, int y, int z) const override;
    int GetActiveChoice(int x, int y, int z) override;
    unsigned int GetChoices() const override { return m_choices; }
    int GetComponentIndex(const std::string& name, int choice) const override;
    I_Component* GetComponent(const std::string& name, int choice) const override;
    unsigned int GetVectorGridX() const override { return m_gridX; }
    unsigned int GetVectorGridY() const override { return m_gridY; }
    unsigned int GetVectorGridZ() const override { return m_gridZ; }
    bool IsVectorEnabled(int x, int y, int z) override;
    void SetActiveChoice(int x, int y, int z, int choice) override;
    void SetVectorEnabled(int x, int y, int z, bool enabled) override;
    void SetVectorGridX(unsigned int grid) override { m_gridX = grid; }
    void SetVectorGridY(unsigned int grid) override { m_gridY = grid; }
    void SetVectorGridZ(unsigned int grid) override { m_gridZ = grid; }

    // I_Frame
    void ChangeComponentsDataType(const std::string& name, E_DataType type, bool keepValues) override;
    //! The exact name, else the name of choice 0 ("U" finds "U0").
    int GetComponentIndex(const std::string& name) const override;
    I_Component* GetComponent(const std::string& name) const override;
    E_DataType GetDataType() const override;
    const Hn::LinearScale& GetScaleI() const override;
    void SetComponentName(int index, const std::string& name) override;
    void SetScaleI(const Hn::LinearScale& scale) override;
    void SetZero() override;
    void SetConstantValue(double value) override;
    bool operator==(const I_Frame& other) const override;
    bool operator!=(const I_Frame& other) const override;

    // C_Frame hooks
    C_FrameBaseParam* GetFrameBaseParam() const override;
    void CopyBaseData(C_Frame* target) const override;
    void FillComponentVariables() override;
    bool IsDataComponent(int index) const override;
    bool IsDataComponent(C_Component* component) const override;

    //! Whether the component belongs to the per-choice family of the pattern: its name is
    //! the pattern followed by a choice index (decimal, no leading zero, at most as many
    //! digits as the choice count has).
    virtual bool ComponentMatchesPattern(C_Component* component, std::string pattern) const;
    //! The component of axis 0 (U), 1 (V) or 2 (W, three-component frames) of a choice; null when missing.
    virtual C_Component* GetVectorComponent(unsigned int axis, unsigned int choice) const;
    //! Whether the frame has W components.
    virtual bool HasThirdComponent() const { return false; }

protected:
    //! Makes the component with one plane per slice (zero-filled, or without initial values)
    //! and the vector scale, appends it to the frame and returns it; throws with the message
    //! when it cannot be made.
    C_Component* AddVectorDataComponent(const std::string& name, E_DataType type, const char* failure,
                                        bool uninitializedValues);
    //! Everything of CopyFrame(false) after the target was built: base data, attributes,
    //! mask and optional components without values.
    void CopyStructureInto(C_FrameVector& target) const;
    //! CopyFrame of a vector frame class: a copy with its data, or one of the same sizes,
    //! type and choices that CopyStructureInto completes.
    template <typename Frame>
    static I_Frame* CopyVectorFrame(const Frame& frame, bool withData)
    {
        if (withData)
            return new Frame(frame);
        auto copy = std::make_unique<Frame>(frame.GetSizeX(), frame.GetSizeY(), frame.GetSizeZ(), frame.GetDataType(),
                                            static_cast<int>(frame.GetChoices()));
        frame.CopyStructureInto(*copy);
        return copy.release();
    }
    //! Sets plane z of the component to `value` (0.0 sets zero) for every slice.
    void FillPlanes(C_Component* component, double value) const;

private:
    void CreateComponents(E_DataType type, bool uninitializedValues);
    //! A component of the frame's size, not yet added; null when it cannot be made.
    C_Component* CreateOwnComponent(E_DataType type, const std::string& name, bool uninitializedValues);
    C_Plane<int>* ActivePlane(int x, int y, int z) const;
    C_Plane<unsigned char>* EnabledPlane(int x, int y, int z) const;

    std::vector<C_Component*> m_u;
    std::vector<C_Component*> m_v;
    C_Component* m_activeChoice = nullptr;
    C_Component* m_enabled = nullptr;
    unsigned int m_choices = 1;
    unsigned int m_gridX = 1;
    unsigned int m_gridY = 1;
    unsigned int m_gridZ = 1;
};

//! "FT_VECTOR_2C": U and V per choice.
class WEXBASE_EXPORT C_FrameVector2C : public C_FrameVector, public I_FrameVector2C
{
public:
    //! Throws RTE::Exception for fewer than one choice.
    C_FrameVector2C(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ, E_DataType type, int choices,
                    bool uninitializedValues = false);
    C_FrameVector2C(const C_FrameVector2C& other);
    C_FrameVector2C& operator=(const C_FrameVector2C& other);
    ~C_FrameVector2C() override;

    I_Frame* CopyFrame(bool withData) override;
    std::string GetFrameType() const override;
    bool operator==(const I_Frame& other) const override;
    bool operator!=(const I_Frame& other) const override;

    //! Zeros for a choice, slice or position the frame does not have.
    void GetVector(unsigned int x, unsigned int y, unsigned int z, double& u, double& v,
                   unsigned int choice) const override;
    //! Nothing for a choice, slice or position the frame does not have.
    void SetVector(unsigned int x, unsigned int y, unsigned int z, double u, double v, unsigned int choice) override;
};

//! "FT_VECTOR_3C": U, V and W per choice; the W components follow "ENABLED".
class WEXBASE_EXPORT C_FrameVector3C : public C_FrameVector, public I_FrameVector3C
{
public:
    //! Throws RTE::Exception for fewer than one choice or when a component cannot be made.
    C_FrameVector3C(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ, E_DataType type, int choices,
                    bool uninitializedValues = false);
    C_FrameVector3C(const C_FrameVector3C& other);
    C_FrameVector3C& operator=(const C_FrameVector3C& other);
    ~C_FrameVector3C() override;

    I_Frame* CopyFrame(bool withData) override;
    std::string GetFrameType() const override;
    bool operator==(const I_Frame& other) const override;
    bool operator!=(const I_Frame& other) const override;
    void SetScaleI(const Hn::LinearScale& scale) override;
    void SetZero() override;
    void SetConstantValue(double value) override;

    void FillComponentVariables() override;
    bool IsDataComponent(int index) const override;
    bool IsDataComponent(C_Component* component) const override;
    C_Component* GetVectorComponent(unsigned int axis, unsigned int choice) const override;
    bool HasThirdComponent() const override { return true; }

    void GetVector(unsigned int x, unsigned int y, unsigned int z, double& u, double& v, double& w,
                   unsigned int choice) const override;
    void SetVector(unsigned int x, unsigned int y, unsigned int z, double u, double v, double w,
                   unsigned int choice) override;

private:
    std::vector<C_Component*> m_w;
};
} // namespace BufferApi
