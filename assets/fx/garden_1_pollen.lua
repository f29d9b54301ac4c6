-- Pollen over the first garden's meadow: soft motes drift up and to the
-- right across a patch around the emitter, each living about four seconds
-- and fading as it goes. The environment never switches it on or off: it
-- runs for as long as the garden is shown.

SetTexture("puff.png")
SetBlendMode(kBlendAdditiveAlpha)

pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(40)

pPosition:Init(dLocus + fRange(Vec2(-160, -70), Vec2(160, 70)))
pVelocity:Init(fRange(Vec2(4, -14), Vec2(18, -4)))
pScale:Init(fRange(0.3, 0.6))
pColor:Init(Color(1, 0.97, 0.7, 0.7))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Vec3(1, 0.97, 0.7), fFade(pAge, 0.7, 4000, 0)))
Anim(fExpire(fLess(4000, pAge)))

local generator = NewParticleGenerator()

function Update(seconds)
  CreateParticles(generator(8, seconds * 1000))
end
