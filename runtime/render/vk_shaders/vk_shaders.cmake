# The Vulkan back end's shaders, compiled to SPIR-V by glslc at build time and embedded in the
# host library as word arrays ("<name>.spv.inc", included by gpu_vk_pipelines.cpp and gpu_vk_present.cpp).
find_program(HALCYNE_GLSLC glslc REQUIRED)
set(vk_shader_dir ${CMAKE_CURRENT_LIST_DIR})
set(vk_shader_out ${CMAKE_CURRENT_BINARY_DIR}/vk_shaders)
set(vk_shader_incs)
foreach(name geo.vert geo.frag tex.vert tex.frag blit.vert blit.frag pack.comp present.vert present.frag)
  set(out ${vk_shader_out}/${name}.spv.inc)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${vk_shader_out}
    COMMAND ${HALCYNE_GLSLC} --target-env=vulkan1.1 -O -mfmt=c -o ${out} ${vk_shader_dir}/${name}
    DEPENDS ${vk_shader_dir}/${name} ${vk_shader_dir}/walk.glsl
    COMMENT "Compiling the Vulkan shader ${name}"
    VERBATIM)
  list(APPEND vk_shader_incs ${out})
endforeach()
add_custom_target(halcyne_vk_shaders DEPENDS ${vk_shader_incs})
add_dependencies(halcyne_floor_features halcyne_vk_shaders)
target_include_directories(halcyne_floor_features PRIVATE ${vk_shader_out})
