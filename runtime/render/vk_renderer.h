// Vulkan renderer entry points used by the GPU command processor.
#pragma once

struct GpuBackend;

const GpuBackend* vk_backend_get();
