#pragma once
// GLSL programs (vertex + fragment, "#version 330") from source strings or from shader
// files in the asset folder. Build failures throw GlslProgException whose text names
// the stage and the program and carries the driver's log.
#include "platform/Gl.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace platform {

class GlslProgException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class GlslProg;
using GlslProgRef = std::shared_ptr<GlslProg>;

class GlslProg {
public:
    // label names the program in error texts.
    static GlslProgRef create(const std::string& vertexSource, const std::string& fragmentSource,
                              const std::string& label = "program");
    // Reads both files from assetDir(); a missing or unreadable file throws GlslProgException.
    static GlslProgRef createFromAssets(const std::string& vertexFile, const std::string& fragmentFile);
    // The whole text of an asset file; throws GlslProgException when it cannot be read.
    static std::string loadAssetText(const std::string& fileName);

    ~GlslProg();
    GlslProg(const GlslProg&) = delete;
    GlslProg& operator=(const GlslProg&) = delete;

    GLuint getHandle() const { return mId; }
    const std::string& getLabel() const { return mLabel; }
    void bind() const;

    // -1 when the program has no active uniform or attribute of that name.
    GLint getUniformLocation(const std::string& name) const;
    GLint getAttribLocation(const std::string& name) const;

    // Setters bind the program for the call and restore the previous one. They return
    // false when the uniform is not active (unused uniforms are optimised away).
    bool uniform(const std::string& name, int value) const;
    bool uniform(const std::string& name, float value) const;
    bool uniform(const std::string& name, const glm::vec2& value) const;
    bool uniform(const std::string& name, const glm::vec3& value) const;
    bool uniform(const std::string& name, const glm::vec4& value) const;
    bool uniform(const std::string& name, const glm::mat4& value, bool transpose = false) const;
    bool uniform(const std::string& name, const int* values, int count) const;
    bool uniform(const std::string& name, const float* values, int count) const;

private:
    GlslProg(const std::string& label);
    template <typename Set> bool setUniform(const std::string& name, Set set) const;

    GLuint mId = 0;
    std::string mLabel;
    uint64_t mContext = 0;
    mutable std::unordered_map<std::string, GLint> mUniforms;
};

} // namespace platform
