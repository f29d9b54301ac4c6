-- Trail: slow puffs left behind at the emitter, thinning out over a second.
-- The cursor pins its emitter to the mouse, so the puffs mark its path.

SetTexture("puff.png")

pAge = Allocate(1)
SetNumParticles(48)

pPosition:Init(dLocus)
pScale:Init(0.6)
pColor:Init(Color(1, 1, 1, 0.6))

pAge:Anim(pAge + fAge())
pScale:Anim(pScale + fTimeScale(0.8))
pColor:Anim(fAlpha(Vec3(1, 1, 1), fFade(pAge, 0.6, 1000, 0)))
Anim(fExpire(fLess(1000, pAge)))

local generator = NewParticleGenerator()

function Update(seconds)
  if gActive then
    CreateParticles(generator(30, seconds * 1000))
  end
end
