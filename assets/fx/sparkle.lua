-- Sparkles on the frames of an animated texture: each grows through the
-- sheet's frames (small, medium, large, then an askew one) and is gone after
-- 800 ms. With "animatedparticles" on, every frame is drawn at its own size,
-- its registration point kept where the first frame's would be.

SetTexture("sparkle.xml")
SetBlendMode(kBlendAdditiveAlpha)

pAge = Allocate(1)
SetNumParticles(48)

pPosition:Init(fRange(Vec2(-60, -50), Vec2(60, 30)))
pColor:Init(Color(0.9, 0.8, 1, 1))

pAge:Anim(pAge + fAge())
pFrame:Anim(fFade(pAge, 0, 800, 3.99))
Anim(fExpire(fLess(800, pAge)))

local generator = NewParticleGenerator()

function Update(seconds)
  CreateParticles(generator(20, seconds * 1000))
end
